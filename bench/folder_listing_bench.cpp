// Times read_pdf_files_from_folder on one folder: one warm-up, then N timed runs.
// Usage: palvix-bench-folder-listing FOLDER RUNS
// Prints the listed count, then one line per timed run in milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/commands/pdf_commands.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER RUNS\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int runs = std::atoi(argv[2]);

  auto warm_up = palvix::commands::read_pdf_files_from_folder(folder);
  if (!warm_up) {
    std::fprintf(stderr, "listing failed: %s\n", warm_up.error().message.c_str());
    return 1;
  }
  std::printf("listed %zu\n", warm_up->size());

  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto files = palvix::commands::read_pdf_files_from_folder(folder);
    const auto end = std::chrono::steady_clock::now();
    if (!files) return 1;
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(end - start).count());
  }
  return 0;
}
