/*
 * Checks the help table that the pane and file tests rely on: 55 non-null lines, each free of '%'
 * and under 1022 units, with a set count ending in "\n", and separators and two exact lines at
 * fixed places.
 */
#include "app/help_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(HelpText, FiftyFiveLinesWithoutPercentSigns) {
  int endsInNewline = 0;
  for (std::size_t i = 0; i < kHelpLineCount; ++i) {
    ASSERT_NE(g_helpLines[i], nullptr) << i + 1;
    const std::u16string line = g_helpLines[i];
    EXPECT_EQ(line.find(u'%'), std::u16string::npos) << "line " << i + 1;
    EXPECT_LT(line.size(), 1022u) << "line " << i + 1;
    if (!line.empty() && line.back() == u'\n') ++endsInNewline;
  }
  // Lines 25-27, 30-32, 41 and 46-50 run on without an empty line; the other 42 end in "\n".
  EXPECT_EQ(endsInNewline, 55 - 3 - 3 - 1 - 5);
  const std::u16string separator = u"----------------------------------------------------------------\n";
  for (int n : {1, 5, 11, 16, 21, 55}) EXPECT_EQ(g_helpLines[n - 1], separator) << n;
  for (int n : {37, 42}) EXPECT_EQ(g_helpLines[n - 1], u"\n" + separator) << n;
  EXPECT_EQ(std::u16string(g_helpLines[40]), u"Minimum value is 1 and Max is 16");
  EXPECT_EQ(std::u16string(g_helpLines[47]), u"\tGPIO1 0 \u2013 GPIO0 0 \u2013 Kappa mode \u2013 1 channel");
}
