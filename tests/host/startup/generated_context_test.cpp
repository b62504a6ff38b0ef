/*
 * Checks how the app's generated context is built: a factory runs on a separate thread with a
 * large stack, and its result is handed back to the caller. A factory that returns an error ends
 * the process with a fixed exit code and message. The stack test changes a process-wide thread
 * default, so it has to put the old value back.
 */
#include "host/startup/generated_context.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace palvix {
namespace {

TEST(GeneratedContext, IsBuiltOnItsOwnThreadWithTheParsedVersion) {
  // The context keeps a pointer to this table, so the table must outlive it.
  const assets::AssetTable no_assets{{}};
  const GeneratedContext context =
      build_generated_context([&] { return make_generated_context(no_assets); });
  EXPECT_EQ(context.version, updater::SemVer::parse(PALVIX_EXPECTED_VERSION).value());
  EXPECT_EQ(context.assets, &no_assets);
  // 4096 bytes at four per pixel make 1024 pixels.
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
}

TEST(GeneratedContext, RunsTheFactoryOnAnotherThreadWithAnEightMebibyteStack) {
  // A thread made without asking for a stack size gets the default, which is often 8 MiB too:
  // make the default small, so that only an explicit request passes.
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 1024 * 1024);
  pthread_attr_t saved;
  // Saved before the change because the default applies to each later thread in the process that
  // does not ask for a size.
  pthread_getattr_default_np(&saved);
  pthread_setattr_default_np(&small);

  const assets::AssetTable no_assets{{}};
  std::thread::id factory_thread;
  std::size_t stack_size = 0;
  build_generated_context([&]() -> Result<GeneratedContext> {
    factory_thread = std::this_thread::get_id();
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    return make_generated_context(no_assets);
  });

  // Restored before the checks, so their outcome cannot leave the small default behind.
  pthread_setattr_default_np(&saved);
  pthread_attr_destroy(&saved);
  pthread_attr_destroy(&small);
  EXPECT_NE(factory_thread, std::this_thread::get_id());
  EXPECT_GE(stack_size, std::size_t{8} * 1024 * 1024);
}

// The death test runs the statement in a child process, so the exit with 101 does not end the test
// program. The anchored pattern allows nothing else on stderr.
TEST(GeneratedContextDeathTest, AFailingBuildExitsWith101AndOneLine) {
  EXPECT_EXIT(
      build_generated_context([]() -> Result<GeneratedContext> { return Error{"no assets"}; }),
      ::testing::ExitedWithCode(101),
      "^the generated context failed during creation: no assets\n$");
}

}  // namespace
}  // namespace palvix
