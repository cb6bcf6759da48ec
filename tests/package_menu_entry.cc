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

std::vector<std::string> exec_arguments(const std::string& value) {
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      unescaped += value[i];
      continue;
    }
    // An unknown escape is left for the word splitting below.
    const std::string escapes = "sntr\\";
    const std::string meanings = " \n\t\r\\";
    const char next = value[++i];
    const std::size_t known = escapes.find(next);
    if (known != std::string::npos) {
      unescaped += meanings[known];
    } else {
      unescaped += '\\';
      unescaped += next;
    }
  }
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < unescaped.size()) {
        word += unescaped[++i];
      } else {
        word += c;
      }
    } else if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      in_word = true;
      if (c == '"') {
        quoted = true;
      } else {
        word += c;
      }
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

void expect_menu_entry(const std::string& share_dir, const std::string& exec,
                       const std::vector<std::string>& env) {
  const std::string entry_path = share_dir + "applications/quorvane.desktop";
  const std::string entry = read_file(entry_path);
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
  EXPECT_EQ(entry_value(entry, "Type"), "Application");
  EXPECT_EQ(entry_value(entry, "Exec"), exec);
  EXPECT_EQ(entry_value(entry, "Terminal"), "true");
  EXPECT_EQ(entry_value(entry, "Icon"), "quorvane");
  EXPECT_EQ(entry_value(entry, "Categories"), "Game;Utility;");
  EXPECT_NE(entry_value(entry, "Comment"), "(missing)");

  // Standard input ends at once, so the run ends at the question: no profile number is typed.
  temp_prefix wine;
  std::vector<std::string> menu_env = env;
  menu_env.push_back("WINEPREFIX=" + wine.prefix());
  const std::vector<std::string> command = exec_arguments(entry_value(entry, "Exec"));
  std::vector<std::string> argv{"/usr/bin/env"};
  argv.insert(argv.end(), command.begin(), command.end());
  const tool_run asked = run_program(argv, "", menu_env);
  EXPECT_EQ(asked.out.rfind(std::string(banner) + prompt_text, 0), 0u) << asked.out << asked.err;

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
