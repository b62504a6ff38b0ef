#pragma once

#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace palvix {

// Paths handed to the app from outside (its command line, or a later launch that passed its
// files on to this process), kept until the page takes them. The page takes them when it
// starts and whenever the host tells it that more arrived, so none is lost to a page that was
// still loading.
class OpenedFilesInbox {
 public:
  void add(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    paths_.insert(paths_.end(), std::make_move_iterator(paths.begin()),
                  std::make_move_iterator(paths.end()));
  }

  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(paths_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// Dispatched on the page's window when paths arrive; the page then takes them.
inline constexpr char kOpenedFilesEventScript[] =
    "window.dispatchEvent(new Event(\"palvix-opened-files\"));";

}  // namespace palvix
