#include "package_menu_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tool_runner.h"

namespace {

const std::vector<std::string> png_sizes{"16", "32", "48", "64", "128", "256"};

// The value of `key` in the entry's [Desktop Entry] group, or "(missing)".
std::string entry_value(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "(missing)";
}

}  // namespace

std::vector<std::string> with_menu_files(const std::string& share, std::vector<std::string> files) {
  files.push_back(share + "/applications/quorvane.desktop");
  for (const std::string& size : png_sizes) {
    files.push_back(share + "/icons/hicolor/" + size + "x" + size + "/apps/quorvane.png");
  }
  files.push_back(share + "/icons/hicolor/scalable/apps/quorvane.svg");
  std::sort(files.begin(), files.end());
  return files;
}

void expect_menu_entry(const std::string& share_dir, const std::string& exec) {
  const std::string entry_path = share_dir + "applications/quorvane.desktop";
  const std::string entry = read_file(entry_path);
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
  EXPECT_EQ(entry_value(entry, "Type"), "Application");
  EXPECT_EQ(entry_value(entry, "Exec"), exec);
  EXPECT_EQ(entry_value(entry, "Terminal"), "true");
  EXPECT_EQ(entry_value(entry, "Icon"), "quorvane");
  EXPECT_EQ(entry_value(entry, "Categories"), "Game;Utility;");
  EXPECT_NE(entry_value(entry, "Comment"), "(missing)");

  const std::string icons = QUORVANE_ICON_SOURCES;
  EXPECT_EQ(read_file(share_dir + "icons/hicolor/scalable/apps/quorvane.svg"),
            read_file(icons + "/quorvane.svg"));
  for (const std::string& size : png_sizes) {
    const std::string installed =
        read_file(share_dir + "icons/hicolor/" + size + "x" + size + "/apps/quorvane.png");
    EXPECT_FALSE(installed.empty()) << size;
    EXPECT_EQ(installed, read_file(icons + "/quorvane-" + size + ".png")) << size;
  }

  const std::string validator = QUORVANE_DESKTOP_FILE_VALIDATE;
  if (validator.empty()) {
    GTEST_SKIP() << "desktop-file-validate was not found to check the menu entry: "
                    "apt-get install desktop-file-utils";
  }
  const tool_run validated = run_program({validator, entry_path}, "", {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
  // Each line it prints names the file; only the hint about the two main categories may show.
  std::istringstream lines(validated.out + validated.err);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.find("hint: value \"Game;Utility;\" for key \"Categories\""), std::string::npos)
        << line;
  }
}
