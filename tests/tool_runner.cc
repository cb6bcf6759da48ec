#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "command_line.h"
#include "global_con_sample.h"
#include "other_user.h"
#include "wine_prefixes.h"

const char* const tool_path = QUORVANE_TOOL;
const char* const fail_calls_library = QUORVANE_FAIL_CALLS;

const broken_output broken_outputs[2] = {
    {.what = "a full disk",
     .set_up =
         [] {
           const int full = open("/dev/full", O_WRONLY);
           dup2(full, 1);
           close(full);
           signal(SIGPIPE, SIG_DFL);
         },
     .reason = "No space left on device",
     .ends_classic_runs = false},
    {.what = "a closed pipe",
     .set_up =
         [] {
           int ends[2];
           if (pipe(ends) != 0) _exit(126);
           close(ends[0]);
           dup2(ends[1], 1);
           close(ends[1]);
           signal(SIGPIPE, SIG_DFL);
         },
     .reason = "Broken pipe",
     .ends_classic_runs = true},
};

// Collects the fenced blocks between one heading and the next heading of the same level. Only a
// bare fence opens a block, not one followed by a language name.
std::vector<std::string> launcher_recipes(const std::string& readme) {
  const std::string text = read_file(readme);
  const std::size_t begin = text.find("\n## Clean before every game\n");
  const std::size_t end = text.find("\n## ", begin + 1);
  const std::string fence = "\n```\n";
  std::vector<std::string> blocks;
  // When the heading is absent, `begin` is npos, so `at` is npos too and the result is empty. In
  // the last section `end` is npos and the loop stops once no fence is left.
  for (std::size_t at = text.find(fence, begin); at < end; at = text.find(fence, at)) {
    const std::size_t close = text.find(fence, at + fence.size());
    if (close == std::string::npos) break;
    // The fence pattern starts with the newline that ends the block's last line; the 1 added to
    // `close` keeps that newline in the block.
    blocks.push_back(text.substr(at + fence.size(), close + 1 - (at + fence.size())));
    // Going past the closing fence keeps it from being taken for the opening of another block.
    at = close + fence.size();
  }
  return blocks;
}

// The places' rows come from the tool's table, so that a new place is one row there.
std::string launcher_place_pattern(const launcher_place& place) {
  std::string pattern = "~/" + std::string(place.folder) + "/*";
  if (*place.below_entry != '\0') pattern += "/" + std::string(place.below_entry);
  return pattern;
}

std::string posix_places_text() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const launcher_place& place : launcher_places) {
    rows.emplace_back(place.launcher, launcher_place_pattern(place));
  }
  return "The profiles are looked for in \"Battlefield 2/Profiles\" in the documents folder that "
         "the\n"
         "value \"Personal\" in the user.reg of a Wine prefix names. The prefix is $WINEPREFIX "
         "when\n"
         "it is set; otherwise ~/.wine when it holds the game; otherwise the one of these that\n"
         "holds it:\n" +
         lined_up(rows);
}

// A file that cannot be opened reads as an empty text, which process_state and shows_in_proc count
// on when a process is gone. Reading to the stream's end instead of by size also suits /proc,
// whose files report a size of 0.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  // Closed on exec, so that a tool started meanwhile from another thread holds none: a run that
  // had General.con open for writing itself would wait for that writer in vain.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    written += static_cast<std::size_t>(got);
  }
  if (close(fd) != 0 || written < bytes.size()) throw std::runtime_error("cannot write " + path);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as
// existing.
bool file_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The state follows the command's name in parentheses, which may hold any byte, a ')' too.
  const std::size_t paren = stat.rfind(')');
  // In "7 (cat) S 1" the last parenthesis is at 6 and the state, S, at 8. A process that is gone
  // gives an empty text and so '?'.
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

void make_dirs(const std::string& path) {
  std::filesystem::create_directories(path);
}

// Describes each entry below `root` by kind and content, so that two snapshots can be compared.
// `root` has to come without a final slash: one character more than its length is cut from each
// path, which turns "/a/b/c/d" under "/a/b" into "c/d".
tree snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  tree found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().string().substr(root.size() + 1);
    // Links are asked about first, because is_directory and is_regular_file follow them and would
    // report the target's kind.
    if (it->is_symlink()) {
      found[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      found[name] = "folder";
    } else if (it->is_regular_file()) {
      found[name] = "file " + read_file(it->path().string());
    } else {
      found[name] = "other";
    }
  }
  return found;
}

std::vector<std::string> regular_files(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& [name, content] : snapshot(root)) {
    // Relies on the "file " that snapshot puts before a regular file's bytes; its texts for links,
    // folders and other entries begin differently.
    if (content.rfind("file ", 0) == 0) files.push_back(name);
  }
  return files;
}

const char* const player_email = "player@example.org";
const char* const player_password = "c2VjcmV0UGFzc3dvcmQ9PQ";

namespace {

const char* const history_line =
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives\" 1025\r\n";
const char* const favourite_line =
    "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2!\" 0\r\n";
const char* const kept_line = "GeneralSettings.setMaxBots 16\r\n";

std::string profile_con(const std::string& name_line) {
  return name_line + "\r\nLocalProfile.setNick \"Nick\"\r\nLocalProfile.setEmail \"" +
         player_email + "\"\r\nLocalProfile.setPassword \"" + player_password +
         "\"\r\nLocalProfile.setNumTimesLoggedIn 42\r\n";
}

// Makes the folder and its Profile.con but no General.con; a caller that wants one writes it
// afterwards.
void write_profile(const std::string& profiles, const std::string& folder,
                   const std::string& name_line) {
  make_dirs(profiles + folder);
  write_file(profiles + folder + "/Profile.con", profile_con(name_line));
}

}  // namespace

std::string lay_out_listed_profiles(const std::string& profiles) {
  write_file(profiles + "Global.con", game_global_con("0001"));
  make_dirs(profiles + "0000");
  write_file(profiles + "0000/General.con", std::string(kept_line) + history_line + kept_line);
  write_profile(profiles, "0001", "LocalProfile.setName \"Bravo\"");
  write_file(profiles + "0001/General.con",
             std::string(kept_line) + favourite_line + history_line + history_line + kept_line);
  write_profile(profiles, "0002", "LocalProfile.setName \"Charlie Two\"");
  write_profile(profiles, "0003", "LocalProfile.setName \"Delta\"");
  std::string block;
  for (int i = 0; i < 1000; ++i) block += std::string(history_line) + kept_line + favourite_line;
  std::string large;
  int blocks = 0;
  while (large.size() < 50u << 20) {
    large += block;
    ++blocks;
  }
  write_file(profiles + "0003/General.con", large);
  write_profile(profiles, "0004",
                "LocalProfile.setName \"\x1b[2J\x07"
                "Eve\x7f\x9b\"");
  write_file(profiles + "0004/General.con", "");
  make_dirs(profiles + "Custom");
  make_dirs(profiles + "00001");
  write_file(profiles + "0005", "a file is no profile folder");
  const std::string many = std::to_string(blocks * 1000);
  return "0000  (no Profile.con)  history 1  favourites 0  (not a profile number)\n"
         "0001  \"Bravo\"  history 2  favourites 1  default\n"
         "0002  \"Charlie Two\"  (no General.con)\n"
         "0003  \"Delta\"  history " +
         many + "  favourites " + many +
         "\n"
         "0004  \"?[2J?Eve??\"  history 0  favourites 0\n";
}

// Like lay_out_listed_profiles, but with Profile.con files that are malformed or not files at all.
// The General.con counts are still expected, so a bad name must not cost a profile its line.
std::string lay_out_bad_profile_files(const std::string& profiles, bool with_fifo) {
  write_profile(profiles, "0001", "LocalProfile.setName \"No closing quote");
  // The name is 1048576 characters long, of which the list shows the first 64 and then three dots.
  write_profile(profiles, "0002", "LocalProfile.setName \"" + std::string(1 << 20, 'n') + "\"");
  // Each byte that is not part of valid UTF-8 becomes one '?'. \xc3 lacks its second byte, so only
  // it is replaced and the '(' after it stays; \xed\xa0\x80 encodes a surrogate, which UTF-8
  // forbids, and gives three.
  write_profile(profiles, "0003", "LocalProfile.setName \"Caf\xe9 \xc3\x28 \xed\xa0\x80 ok\"");
  // A folder stands where the file should be, so reading it fails with the system's "Is a
  // directory". The call also makes the 0004 folder that General.con goes into below.
  make_dirs(profiles + "0004/Profile.con");
  write_profile(profiles, "0005", "LocalProfile.setNick \"no name line\"");
  for (const char* folder : {"0001", "0002", "0003", "0004", "0005"}) {
    write_file(profiles + folder + "/General.con", std::string(history_line) + favourite_line);
  }
  std::string lines =
      "0001  \"No closing quote\"  history 1  favourites 1\n"
      "0002  \"" +
      std::string(64, 'n') +
      "...\"  history 1  favourites 1\n"
      "0003  \"Caf? ?( ??? ok\"  history 1  favourites 1\n"
      "0004  (Profile.con: Is a directory)  history 1  favourites 1\n"
      "0005  (no name in Profile.con)  history 1  favourites 1\n";
  if (with_fifo) {
    make_dirs(profiles + "0006");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a tool that
    // opened these without care would hang.
    if (mkfifo((profiles + "0006/Profile.con").c_str(), 0644) != 0 ||
        mkfifo((profiles + "0006/General.con").c_str(), 0644) != 0) {
      throw std::runtime_error("mkfifo failed");
    }
    lines += "0006  (Profile.con: not a regular file)  (General.con: not a regular file)\n";
  }
  return lines;
}

temp_prefix::temp_prefix()
    : dir_("quorvane-test-"),
      root_(dir_.path.substr(0, dir_.path.size() - 1)),
      prefix_(root_ + "/prefix"),
      profiles_(make_wine_prefix(prefix_)) {}

// Replaces the registry file as a whole; an empty line leaves the prefix without a shell folders
// section.
void temp_prefix::set_registry_value(const std::string& value_line) {
  write_user_reg(prefix_, value_line);
}

// Makes the profile's folder but not the file, so the returned path may name nothing yet.
std::string temp_prefix::general_con(const std::string& name) const {
  make_dirs(profiles_ + name);
  return profiles_ + name + "/General.con";
}

std::string temp_prefix::write_general_con(const std::string& name,
                                           const std::string& content) const {
  const std::string path = general_con(name);
  write_file(path, content);
  return path;
}

tool_copy::tool_copy() : dir_("quorvane-tool-"), path_(dir_.path + "quorvane") {
  std::filesystem::copy_file(tool_path, path_);
  std::filesystem::permissions(dir_.path, std::filesystem::perms(0755));
  std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

std::string closed_to(uid_t uid, gid_t gid, const std::string& path) {
  std::vector<std::string> way;
  for (std::filesystem::path at = path; !at.empty(); at = at.parent_path()) {
    way.insert(way.begin(), at.string());
    if (at == at.parent_path()) break;
  }
  // The child asks as that user, folder by folder from the root down, and ends with the number
  // of the first one closed to it.
  constexpr int reachable = 0;
  constexpr int not_that_user = 255;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!become_user(uid, gid)) _exit(not_that_user);
    for (std::size_t i = 0; i < way.size() && i + 1 < not_that_user; ++i) {
      if (access(way[i].c_str(), X_OK) != 0) _exit(static_cast<int>(i + 1));
    }
    _exit(reachable);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) throw std::runtime_error("the look at " + path + " did not end");
  const int closed = WEXITSTATUS(status);
  if (closed == reachable || closed == not_that_user) return "";
  const std::string& place = way[static_cast<std::size_t>(closed) - 1];
  return "the user " + std::to_string(uid) + " may not " +
         (std::filesystem::is_directory(place) ? "enter" : "run") + " \"" + place + "\"";
}

tool_run run_tool(const std::vector<std::string>& args, const std::string& input,
                  const std::vector<std::string>& env, const std::function<void()>& in_child) {
  std::vector<std::string> argv{tool_path};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, input, env, in_child);
}

namespace {

// `fd` moved above the standard descriptors, closed on exec.
int parked(int fd) {
  const int moved = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  if (fd >= 0) close(fd);
  errno = error;
  return moved;
}

std::runtime_error no_pseudo_terminal(const char* call) {
  return std::runtime_error(std::string("no pseudo-terminal: ") + call + ": " +
                            std::strerror(errno));
}

}  // namespace

pseudo_terminal::pseudo_terminal() {
  master_ = parked(posix_openpt(O_RDWR | O_NOCTTY));
  if (master_ < 0) throw no_pseudo_terminal("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    const std::runtime_error error = no_pseudo_terminal("grantpt");
    close(master_);
    throw error;
  }
  const char* const name = ptsname(master_);
  slave_ = name == nullptr ? -1 : parked(open(name, O_RDWR | O_NOCTTY));
  if (slave_ < 0 || fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
    const std::runtime_error error = no_pseudo_terminal("open");
    close(master_);
    if (slave_ >= 0) close(slave_);
    throw error;
  }
}

pseudo_terminal::~pseudo_terminal() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

termios pseudo_terminal::settings() const {
  termios now{};
  if (tcgetattr(slave_, &now) != 0) throw std::runtime_error("tcgetattr failed");
  return now;
}

void pseudo_terminal::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void pseudo_terminal::leave_to_run() {
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
}

void pseudo_terminal::become_controlling_terminal() const {
  setsid();
  if (ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(126);
}

std::function<void()> typed_input::in_child() const {
  const int slave = terminal_.slave();
  return [slave] { dup2(slave, 0); };
}

namespace {

void set_nonblocking(int fd) {
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("fcntl(O_NONBLOCK): ") + std::strerror(errno));
  }
}

// A pipe whose ends lie above the standard descriptors and are closed on exec.
void parked_pipe(int (&ends)[2]) {
  if (pipe(ends) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  for (int& end : ends) {
    end = parked(end);
    if (end < 0) throw std::runtime_error(std::string("fcntl: ") + std::strerror(errno));
  }
}

// Reads whatever `fd` holds into `text` without blocking; closes it and sets it to -1 at its end.
void take_in(int& fd, std::string& text) {
  char block[4096];
  ssize_t got = 0;
  while ((got = read(fd, block, sizeof block)) > 0)
    text.append(block, static_cast<std::size_t>(got));
  if (got == 0) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

terminal_run::terminal_run(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const terminal_streams& streams,
                           const std::function<void()>& in_child) {
  using input = terminal_streams::input;
  using errors = terminal_streams::errors;
  const int slave = terminal_.slave();
  if (streams.settings != nullptr && tcsetattr(slave, TCSANOW, streams.settings) != 0) {
    throw std::runtime_error(std::string("tcsetattr: ") + std::strerror(errno));
  }
  int out[2];
  int err[2] = {-1, -1};
  int in[2] = {-1, -1};
  parked_pipe(out);
  if (streams.err == errors::pipe) parked_pipe(err);
  if (streams.in == input::open_pipe || streams.in == input::closed_pipe) {
    parked_pipe(in);
    if (write(in[1], streams.piped.data(), streams.piped.size()) !=
        static_cast<ssize_t>(streams.piped.size())) {
      throw std::runtime_error("write to the input pipe failed");
    }
    if (streams.in == input::closed_pipe) {
      close(in[1]);
      in[1] = -1;
    }
  }
  pid_ = start_program(argv, env, [&] {
    if (streams.controlling_terminal) {
      terminal_.become_controlling_terminal();
    } else {
      setsid();
    }
    if (streams.in == input::terminal) {
      dup2(slave, 0);
    } else if (streams.in == input::nothing) {
      close(0);
    } else {
      dup2(in[0], 0);
    }
    dup2(streams.output_on_terminal ? slave : out[1], 1);
    dup2(streams.err == errors::pipe       ? err[1]
         : streams.err == errors::terminal ? slave
                                           : out[1],
         2);
    if (in_child) in_child();
  });
  if (!streams.keep_slave) terminal_.leave_to_run();
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  if (in[0] >= 0) close(in[0]);
  input_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  set_nonblocking(out_fd_);
  if (err_fd_ >= 0) set_nonblocking(err_fd_);
}

terminal_run::~terminal_run() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
  }
  for (int fd : {out_fd_, err_fd_, input_}) {
    if (fd >= 0) close(fd);
  }
}

void terminal_run::type(const std::string& bytes) {
  ASSERT_EQ(write(terminal_.master(), bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()))
      << std::strerror(errno);
}

void terminal_run::hang_up() {
  terminal_.hang_up();
}

bool terminal_run::collect(int timeout_ms) {
  const int master = terminal_.master();
  pollfd ready[3] = {{master, POLLIN, 0}, {out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  poll(ready, 3, timeout_ms);  // a descriptor of -1 is passed over
  const std::size_t shown = screen_.size();
  if (master >= 0) {
    char block[4096];
    for (ssize_t got = 0; (got = read(master, block, sizeof block)) > 0;) {
      screen_.append(block, static_cast<std::size_t>(got));
    }
  }
  if (out_fd_ >= 0) take_in(out_fd_, out_);
  if (err_fd_ >= 0) take_in(err_fd_, err_);
  ended();
  return screen_.size() > shown;
}

bool terminal_run::ended() {
  if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

bool terminal_run::ends_within(std::chrono::milliseconds patience, bool output_complete) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ended() || (output_complete && (out_fd_ >= 0 || err_fd_ >= 0))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    collect(10);
  }
  // The last of the screen, which another program on the terminal (Wine's console) may still be
  // writing.
  while (collect(10)) {
  }
  return true;
}

std::string terminal_run::newly_shown(std::chrono::milliseconds patience) {
  static const std::string marker = "<end of screen>";
  if (write(terminal_.slave(), marker.data(), marker.size()) !=
      static_cast<ssize_t>(marker.size())) {
    ADD_FAILURE() << "write to the terminal failed: " << std::strerror(errno);
    return "";
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::size_t at = std::string::npos;
  while ((at = screen_.find(marker, looked_at_)) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the marker never reached the screen: "
                    << testing::PrintToString(screen_.substr(looked_at_));
      return screen_.substr(looked_at_);
    }
    collect(10);
  }
  screen_.erase(at, marker.size());
  const std::string shown = screen_.substr(looked_at_, at - looked_at_);
  looked_at_ = at;
  return shown;
}

std::string terminal_run::outcome() const {
  std::string text = "stdout " + testing::PrintToString(out_);
  if (!err_.empty()) text += ", stderr " + testing::PrintToString(err_);
  if (!screen_.empty()) text += ", screen " + testing::PrintToString(screen_);
  if (reaped_) {
    if (WIFSIGNALED(status_))
      return text + ", killed by signal " + std::to_string(WTERMSIG(status_));
    return text + ", ended with status " + std::to_string(WEXITSTATUS(status_));
  }
  return text;
}

namespace {

// The texts as the null-terminated array that execve takes; it points into `texts`.
std::vector<char*> exec_array(std::vector<std::string>& texts) {
  std::vector<char*> array;
  for (std::string& text : texts) array.push_back(text.data());
  array.push_back(nullptr);
  return array;
}

}  // namespace

// Starts argv[0] with exactly `env` as its environment. execve does not search the PATH, so
// argv[0] has to be a path. The caller has to wait for the returned process, or it stays behind as
// a zombie.
pid_t start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::function<void()>& set_up) {
  std::vector<std::string> argv_text = argv;
  std::vector<std::string> env_text = env;
  // Both arrays are built before the fork, so the child does not allocate for them; another thread
  // may have held the allocator's lock at that moment.
  const std::vector<char*> argv_array = exec_array(argv_text);
  const std::vector<char*> env_array = exec_array(env_text);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (set_up) set_up();
    execve(argv_array[0], argv_array.data(), env_array.data());
    // Reached only when execve failed. _exit skips the exit handlers and the flushing of buffers
    // that the child copied from the test process.
    _exit(127);
  }
  return child;
}

// Runs a program to its end and returns its outputs and exit status. The status is -1 when a
// signal ended it, which includes the kill at the deadline, and 127 when it could not be executed.
tool_run run_program(const std::vector<std::string>& argv, const std::string& input,
                     const std::vector<std::string>& env, const std::function<void()>& in_child) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Closed on exec, so that a program started meanwhile from another thread holds none of them.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = start_program(argv, env, [&] {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    // The copies made by dup2 do not inherit close-on-exec, so descriptors 0 to 2 stay open in the
    // new program.
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    // Runs last, so that it can replace the descriptors just set up, as the broken outputs do.
    if (in_child) in_child();
  });
  // The child's ends are closed here because an output reports its end only when no process holds
  // its writing end, this one included.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  // Feed the input and collect both outputs together, so that no pipe fills up and stalls.
  signal(SIGPIPE, SIG_IGN);
  std::size_t fed = 0;
  int in_fd = in_pipe[1];
  // Without input the child has to see the end of its standard input at once rather than wait for
  // bytes.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  tool_run run;
  int open_outputs = 2;
  int status = 0;
  bool reaped = false;
  // A tool that spins or waits for good must fail its test, not hang the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The outputs are read to their end, or until the program has ended and left nothing more in
  // them: helpers it started (Wine's, for one) may hold them open long after.
  const auto take = [&](int* fd, std::string* text) {
    // Returns true after getting bytes, when there may be more. At the end of the output, or on an
    // error, it closes the descriptor and marks it with -1.
    char block[4096];
    const ssize_t got = read(*fd, block, sizeof block);
    if (got > 0) {
      text->append(block, static_cast<std::size_t>(got));
      return true;
    }
    // Happens only after the descriptors were made non-blocking below: nothing is left to read,
    // though another process still holds the pipe open.
    if (got < 0 && errno == EAGAIN) return false;
    close(*fd);
    *fd = -1;
    --open_outputs;
    return false;
  };
  while (open_outputs > 0) {
    // poll passes over negative descriptors and leaves their revents at 0, so a closed pipe drops
    // out by being -1.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The loop ends here without reaping; the wait after it collects the killed child.
      kill(child, SIGKILL);
      ADD_FAILURE() << "the tool did not finish within 60 s; killed";
      break;
    }
    // Waits at most 50 ms at a time, so that the child's end is noticed even while a helper holds
    // the outputs open and silent.
    const int ready = poll(fds, 3, left.count() < 50 ? static_cast<int>(left.count()) : 50);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not only POLLIN: a pipe whose writers are gone may report just POLLHUP,
      // and the read then finds its end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      take(i == 0 ? &out_pipe[0] : &err_pipe[0], i == 0 ? &run.out : &run.err);
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      const ssize_t put = write(in_fd, input.data() + fed, input.size() - fed);
      if (put > 0) fed += static_cast<std::size_t>(put);
      // A failed write means that the child no longer reads its input, which is no failure of the
      // run. Closing after the last byte gives the child its end of file.
      if (put <= 0 || fed == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    if (!reaped && waitpid(child, &status, WNOHANG) == child) {
      reaped = true;
      for (int* fd : {&out_pipe[0], &err_pipe[0]}) {
        // Blocking reads would wait for a helper that still holds the pipe; now they stop with
        // EAGAIN once what the child left is taken.
        if (*fd >= 0) fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) | O_NONBLOCK);
      }
      while (out_pipe[0] >= 0 && take(&out_pipe[0], &run.out)) {
      }
      while (err_pipe[0] >= 0 && take(&err_pipe[0], &run.err)) {
      }
      break;
    }
  }
  for (int fd : {in_fd, out_pipe[0], err_pipe[0]}) {
    if (fd >= 0) close(fd);
  }
  // Still to be done when both outputs closed before the child was seen to end, or when it was
  // killed. A wait broken off by a signal is repeated.
  while (!reaped && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A process started through the link bears the link's name in /proc while it runs cat, which waits
// on its standard input until that is closed. An existing link is reused.
std::string stand_in_named(const std::string& folder, const std::string& name) {
  make_dirs(folder);
  const std::string link = folder + "/" + name;
  if (!file_exists(link)) std::filesystem::create_symlink("/bin/cat", link);
  return link;
}

namespace {

// How long a stand-in may take to start: long enough for Wine on a busy machine, and only ever
// reached when something is wrong.
constexpr std::chrono::seconds stand_in_patience{60};

}  // namespace

// Returns as soon as the child is forked, perhaps before execve; shows_in_proc and first_line wait
// for it to be up.
stand_in_game::stand_in_game(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env) {
  // /proc shows an environment as its entries in order, each ended by a zero byte, and
  // shows_in_proc compares against this text.
  for (const std::string& entry : env) environment_ += entry + '\0';
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = start_program(argv, env, [&] {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
  });
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

stand_in_game::~stand_in_game() {
  // A stand-in that ends by itself has left the system's list of processes when it is reaped; a
  // killed Windows process leaves Wine's only once Wine has seen it die.
  close(input_);
  const auto deadline = std::chrono::steady_clock::now() + stand_in_patience;
  // 0 means still running. The loop also ends on -1, which comes when shows_in_proc has already
  // reaped the process.
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(output_);
}

// Waits until both name and environment are those asked for; between fork and execve the child
// still shows the test program's. The kernel cuts the name in comm to 15 bytes, so a longer `name`
// would never match.
testing::AssertionResult stand_in_game::shows_in_proc(const std::string& name) const {
  const std::string process = "/proc/" + std::to_string(pid_);
  const auto deadline = std::chrono::steady_clock::now() + stand_in_patience;
  while (read_file(process + "/comm") != name + "\n" ||
         read_file(process + "/environ") != environment_) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      return testing::AssertionFailure() << "the stand-in " << name << " ended at once";
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return testing::AssertionFailure() << "the stand-in " << name << " never showed in /proc";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return testing::AssertionSuccess();
}

// Reads one byte at a time, so nothing after the newline is taken and a second call gets the next
// line. An end of output or the deadline gives an empty text, and a line begun but not ended is
// dropped.
std::string stand_in_game::first_line() {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + stand_in_patience;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{output_, POLLIN, 0};
    // The short wait lets the deadline be checked again about every 100 ms.
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (read(output_, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

// The fixture is read and split on the first call and shared from then on. If that throws, the
// next call tries again.
const game_general_con_lines& fixture_general_con() {
  static const game_general_con_lines lines = [] {
    const std::string text = read_file(QUORVANE_GENERAL_CON_FIXTURE);
    // The final CR LF is required because the loop below counts on finding one after each start.
    if (text.empty() || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
      throw std::runtime_error(
          "no General.con fixture with CR LF line ends at " QUORVANE_GENERAL_CON_FIXTURE);
    }
    game_general_con_lines parts;
    // For "a\r\nb\r\n" the starts are 0 and 3; the next, 6, is the size and ends the loop.
    for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
      end = text.find("\r\n", start);
      const std::string line = text.substr(start, end - start);
      // The space after each key keeps longer command names out. Other lines go to the head until
      // a first server line is seen, and to the tail from then on.
      const bool server = line.rfind("GeneralSettings.addFavouriteServer ", 0) == 0 ||
                          line.rfind("GeneralSettings.addServerHistory ", 0) == 0;
      (server ? parts.servers : parts.servers.empty() ? parts.head : parts.tail).push_back(line);
    }
    return parts;
  }();
  return lines;
}

namespace {

// Takes pointers because an initializer list of vectors would copy each of them.
std::string with_line_ends(std::initializer_list<const std::vector<std::string>*> parts) {
  std::string text;
  for (const std::vector<std::string>* lines : parts) {
    for (const std::string& line : *lines) text += line + "\r\n";
  }
  return text;
}

}  // namespace

// Gives back the fixture's own bytes as long as its server lines stand in one run, since a line
// between two of them would have moved to the tail.
std::string game_general_con_lines::text() const {
  return with_line_ends({&head, &servers, &tail});
}

// The text that removing both kinds of server line has to leave, with the other lines in their
// order.
std::string game_general_con_lines::cleaned() const {
  return with_line_ends({&head, &tail});
}
