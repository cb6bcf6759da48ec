// What every Linux package installs for the menu, checked the same way in each package's tests:
// the desktop entry and the icon in the sizes that menus ask for.
#ifndef QUORVANE_TESTS_PACKAGE_MENU_ENTRY_H_
#define QUORVANE_TESTS_PACKAGE_MENU_ENTRY_H_

#include <string>
#include <vector>

/// `files` and the files of the menu entry and its icon below a package's data folder `share`
/// ("usr/share" in a package for /usr, "share" in the tarball), in the order of their names, as
/// regular_files lists what a package installed.
std::vector<std::string> with_menu_files(const std::string& share, std::vector<std::string> files);

/// The arguments of a desktop entry's Exec value, as a menu takes it apart: first the escapes of
/// every string value (\s, \n, \t, \r, \\), then words split at spaces, where a word in
/// double quotes keeps its spaces and takes \", \`, \$ and \\ for the character after the
/// backslash.
std::vector<std::string> exec_arguments(const std::string& value);

/// Checks the installed menu entry and icons below `share_dir` (a folder's path, ending with
/// '/'): desktop-file-validate passes on the entry (its hint that a program in two main
/// categories may show in both menus aside); the entry's Exec is `exec`, in a terminal, and run
/// as a menu runs it, with only `env` ("NAME=value" entries, which must let it find the
/// installed tool) and a Wine prefix, it is the tool asking for a profile number; it names the
/// icon; and each icon is the one in the sources.
void expect_menu_entry(const std::string& share_dir, const std::string& exec,
                       const std::vector<std::string>& env);

#endif  // QUORVANE_TESTS_PACKAGE_MENU_ENTRY_H_
