// Holds a file open the way the logger holds its log file ("a+", deny write) until its standard
// input ends. Answers 'H' on standard output once it holds the file, 'F' when it could not.
#include <unistd.h>

#include <cstdio>

#include "platform/win32/file_stream.h"
#include "platform/win32/wtext.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  vxplat::FileStream* file = _wfsopen(vxplat::FromUtf8(argv[1]).c_str(), u"a+", _SH_DENYWR);
  const char answer = file ? 'H' : 'F';
  if (::write(STDOUT_FILENO, &answer, 1) != 1) return 3;
  char ignored;
  while (::read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  if (file) fclose(file);
  return file ? 0 : 1;
}
