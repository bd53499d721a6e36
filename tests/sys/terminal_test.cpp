#include "sys/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sys/standard_streams.h"

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;

TEST(TerminalTest, OtherReadersAreNoTerminal) {
  StringInput in("x");
  EXPECT_FALSE(isTerminal(in));
}

TEST(TerminalTest, ReadsLinesFromAnyReaderAsTheyAre) {
  Context ctx;
  StringInput in("first line\nsecond\n\nlast without newline");
  EXPECT_EQ(readLineHidden(ctx, in).value_or("?"), "first line\n");
  EXPECT_EQ(readLineHidden(ctx, in).value_or("?"), "second\n");
  EXPECT_EQ(readLineHidden(ctx, in).value_or("?"), "\n");
  EXPECT_EQ(readLineHidden(ctx, in).value_or("?"), "last without newline");
  EXPECT_EQ(readLineHidden(ctx, in).value_or("?"), "");
}

// Standard input replaced by the far end of a pseudo-terminal for the
// test, so that what the terminal echoes can be read at the near end.
class PseudoTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    savedStdin_ = dup(0);
    ASSERT_EQ(dup2(slave_, 0), 0);
  }
  void TearDown() override {
    if (savedStdin_ >= 0) dup2(savedStdin_, 0);
    for (int fd : {savedStdin_, slave_, master_}) {
      if (fd >= 0) close(fd);
    }
  }

  // The echo setting belongs to the terminal and not to a descriptor, so a change made through
  // descriptor 0 shows on slave_ as well.
  bool echoOn() {
    termios t{};
    tcgetattr(slave_, &t);
    return (t.c_lflag & ECHO) != 0;
  }

  // Collects output until none has come for 100 ms.
  std::string drainMaster() {
    std::string got;
    char buf[256];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  int savedStdin_ = -1;
};

TEST_F(PseudoTerminalTest, StandardInputOnATerminalIsOne) {
  EXPECT_TRUE(isTerminal(standardInput()));
  StringInput other("x");
  EXPECT_FALSE(isTerminal(other));
}

TEST_F(PseudoTerminalTest, HiddenReadDoesNotEchoAndRestoresEcho) {
  ASSERT_TRUE(echoOn());
  std::thread typist([&] {
    // Type only once echo is off: the terminal echoes when it receives.
    for (int i = 0; i < 500 && echoOn(); ++i)
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(write(master_, "s3cret\n", 7), 7);
  });
  Context ctx;
  auto line = readLineHidden(ctx, standardInput());
  typist.join();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "s3cret\n");
  EXPECT_TRUE(echoOn());
  EXPECT_EQ(drainMaster().find("s3cret"), std::string::npos);
}

TEST_F(PseudoTerminalTest, EchoIsRestoredAtEndOfInput) {
  std::thread typist([&] {
    for (int i = 0; i < 500 && echoOn(); ++i)
      std::this_thread::sleep_for(10ms);
    // Ctrl-D on an empty line ends the input.
    ASSERT_EQ(write(master_, "\x04", 1), 1);
  });
  Context ctx;
  auto line = readLineHidden(ctx, standardInput());
  typist.join();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "");
  EXPECT_TRUE(echoOn());
}

TEST_F(PseudoTerminalTest, CancellingThePromptEndsTheReadAndRestoresEcho) {
  Context ctx;
  std::thread interrupter([&] {
    for (int i = 0; i < 500 && echoOn(); ++i)
      std::this_thread::sleep_for(10ms);
    ctx.cancel();
  });
  auto line = readLineHidden(ctx, standardInput());
  interrupter.join();
  ASSERT_FALSE(line.has_value());
  EXPECT_TRUE(line.error().isCanceled());
  EXPECT_TRUE(echoOn());
}

}  // namespace
}  // namespace quarn::sys
