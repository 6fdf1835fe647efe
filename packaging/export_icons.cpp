// Writes the program icon's images into an icon theme folder, one PNG per size:
// <folder>/<n>x<n>/apps/vexor-programmer.png. Run by the build; the files are installed under
// share/icons/hicolor, where the desktop entry's Icon=vexor-programmer finds them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/program_icon.h"
#include "packaging/png_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <icon theme folder>\n", argv[0]);
    return 2;
  }
  for (const auto& image : ProgramIconImages()) {
    const std::string size = std::to_string(image.size);
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / (size + "x" + size) / "apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / "vexor-programmer.png").string();
    if (error || !vxpack::WritePng(path, image.size, image.size, image.argb)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}
