// Times the host's own part of moving a file's bytes: read_pdf_file of FILE and
// overwrite_pdf_file of those bytes to OUT, each once to warm up and then RUNS times.
// Usage: palvix-bench-file-commands FILE OUT RUNS
// Prints "read <ms>" and "write <ms>" lines, one per timed run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/byte_buffer_pool.h"
#include "host/commands/pdf_commands.h"

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE OUT RUNS\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const std::string out = argv[2];
  const int runs = std::atoi(argv[3]);

  for (int i = -1; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto bytes = palvix::commands::read_pdf_file(file);
    const double read = milliseconds_since(start);
    if (!bytes) {
      std::fprintf(stderr, "read failed: %s\n", bytes.error().message.c_str());
      return 1;
    }
    if (i >= 0) std::printf("read %.3f\n", read);
    // As the bridge does once the bytes are delivered.
    palvix::shared_byte_buffers().give_back(std::move(bytes->bytes));
  }

  auto bytes = palvix::commands::read_pdf_file(file);
  if (!bytes) return 1;
  for (int i = -1; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto written = palvix::commands::overwrite_pdf_file(out, bytes->bytes);
    const double write = milliseconds_since(start);
    if (!written) {
      std::fprintf(stderr, "write failed: %s\n", written.error().message.c_str());
      return 1;
    }
    if (i >= 0) std::printf("write %.3f\n", write);
  }
  return 0;
}
