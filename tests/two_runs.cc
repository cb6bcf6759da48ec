#include "two_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <thread>

namespace {

// General.con given new content in one step, as the game saves it: written beside it, then
// renamed over it, so that no run ever finds it missing or half written.
void replace_as_the_game_does(const std::string& general_con, const std::string& text) {
  // The neighbouring name keeps both files in one folder, so the rename stays within one file
  // system.
  const std::string beside = general_con + ".saving";
  write_file(beside, text);
  // A failed ASSERT leaves only this helper; the calling round goes on to its own checks.
  ASSERT_EQ(std::rename(beside.c_str(), general_con.c_str()), 0);
}

}  // namespace

two_profiles large_profiles(int megabytes,
                            const std::function<std::string(const std::string&)>& out) {
  const std::string kept =
      "GeneralSettings.setHUDTransparency 67.7346\r\nGeneralSettings.setMaxBots 16\r\n";
  const std::string server =
      "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives\" 1025\r\n";
  two_profiles p;
  std::size_t servers = 0;
  while (p.older.size() < static_cast<std::size_t>(megabytes) << 20) {
    p.older += kept + server;
    p.older_cleaned += kept;
    ++servers;
  }
  p.newer = p.older + server + "GeneralSettings.setAutoReload 1\r\n";
  p.newer_cleaned = p.older_cleaned + "GeneralSettings.setAutoReload 1\r\n";
  const std::string head = out(banner);
  p.older_done = head + out(done_text(servers));
  p.newer_done = head + out(done_text(servers + 1));
  p.none_done = head + out(done_text(0));
  p.refused = head + out(temporary_not_created_text);
  p.changed = head + out(general_con_changed_text);
  p.being_written = head + out(general_con_being_written_text);
  return p;
}

std::chrono::steady_clock::duration time_lone_run(const std::function<tool_run()>& run,
                                                  const std::string& general_con,
                                                  const two_profiles& profiles) {
  write_file(general_con, profiles.older);
  const auto start = std::chrono::steady_clock::now();
  const tool_run lone = run();
  const auto span = std::chrono::steady_clock::now() - start;
  // EXPECT rather than ASSERT, since the function must still return a span.
  EXPECT_EQ(lone.out, profiles.older_done);
  EXPECT_EQ(read_file(general_con), profiles.older_cleaned);
  return span;
}

void race_two_runs(const std::function<tool_run()>& run, const std::string& general_con,
                   const two_profiles& profiles, int rounds) {
  const std::string temporary = general_con + ".tmp";
  const auto span = time_lone_run(run, general_con, profiles);

  // The fixed seed repeats the same jitter in every execution.
  std::mt19937 random(13);
  int refusals = 0;
  int changes = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write_file(general_con, profiles.older);
    // A leftover from an earlier round would make this round's runs refuse for no fault of each
    // other.
    std::remove(temporary.c_str());
    // With a span of 200 ms and 10 rounds, round 5 waits 100 ms plus up to 999 microseconds.
    const auto delay = span * round / rounds + std::chrono::microseconds(random() % 1000);
    // Without std::launch::async the run could be deferred until get(), after the second had
    // ended.
    std::future<tool_run> first = std::async(std::launch::async, run);
    std::this_thread::sleep_for(delay);
    replace_as_the_game_does(general_con, profiles.newer);
    const tool_run second_run = run();
    const tool_run first_run = first.get();

    bool cleaned_older = false, cleaned_newer = false, refused = false, changed = false;
    for (const tool_run* r : {&first_run, &second_run}) {
      if (r->out == profiles.older_done && r->status == 0) {
        cleaned_older = true;
      } else if (r->out == profiles.newer_done && r->status == 0) {
        cleaned_newer = true;
      } else if (r->out == profiles.none_done && r->status == 0) {
        // It read what the other run had just put in place, and left it as it was.
      } else if (r->out == profiles.refused && r->status == 255) {
        refused = true;
        ++refusals;
      } else if (r->out == profiles.changed && r->status == 255) {
        // It held the older file, which the replacement took from the path.
        changed = true;
        ++changes;
      } else {
        ADD_FAILURE() << "a run ended with status " << r->status << " and printed: " << r->out;
      }
    }
    // A run that removed 0 servers sets no flag, so the other must have cleaned the file or found
    // it changed.
    EXPECT_TRUE(cleaned_older || cleaned_newer || changed) << "both runs were refused";
    EXPECT_FALSE(file_exists(temporary)) << "General.con.tmp was left behind";
    const std::string left = read_file(general_con);
    // The newer file may remain uncleaned only if some run reported a refusal or a change.
    const bool true_to_the_texts = (cleaned_older && left == profiles.older_cleaned) ||
                                   (cleaned_newer && left == profiles.newer_cleaned) ||
                                   ((refused || changed) && left == profiles.newer);
    EXPECT_TRUE(true_to_the_texts)
        << "General.con holds " << left.size() << " bytes that no run's text accounts for";
    if (!true_to_the_texts) break;
  }
  // These counts are not checked: zeros mean the runs never collided in either way.
  std::printf("%d rounds, %d runs refused, %d found General.con changed\n", rounds, refusals,
              changes);
}
