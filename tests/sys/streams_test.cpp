#include "sys/streams.h"

#include <gtest/gtest.h>

namespace quarn::sys {
namespace {

template <class T>
concept Writable = requires(Output& out, T value) {
  out << value;
};
static_assert(Writable<const char*> && Writable<std::string> && Writable<char>);
// A number must not be written as the character of its value.
static_assert(!Writable<int> && !Writable<size_t> && !Writable<bool>);

TEST(StringInputTest, ReadsLinesThenTheRest) {
  Context ctx;
  StringInput in("first\n\nsecond\nlast without newline");
  EXPECT_EQ(in.readLine(ctx).value_or("?"), "first\n");
  EXPECT_EQ(in.readLine(ctx).value_or("?"), "\n");
  EXPECT_EQ(in.readAll(ctx).value_or("?"), "second\nlast without newline");
  EXPECT_EQ(in.readLine(ctx).value_or("?"), "");
  EXPECT_EQ(in.readAll(ctx).value_or("?"), "");
}

TEST(StringInputTest, ACancelledContextReadsNothing) {
  Context cancelled;
  cancelled.cancel();
  StringInput in("line\n");
  for (bool oneLine : {true, false}) {
    auto got = oneLine ? in.readLine(cancelled) : in.readAll(cancelled);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().isCanceled());
  }
  Context ctx;
  EXPECT_EQ(in.readLine(ctx).value_or("?"), "line\n");
}

// Records what reaches it and when it is flushed.
class Recorder final : public Output {
 public:
  std::string log;
  void write(std::string_view text) override { log += "[" + std::string(text) + "]"; }
  void flush() override { log += "|"; }
};

TEST(OutputTest, WritesTextAndCharactersAndFlushesOnRequest) {
  Recorder out;
  std::string owned = "owned";
  out << "literal" << std::string_view("view") << owned << '\n' << flush << "after";
  EXPECT_EQ(out.log, "[literal][view][owned][\n]|[after]");
}

}  // namespace
}  // namespace quarn::sys
