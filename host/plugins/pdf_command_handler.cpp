/*
 * Answers the page's PDF commands: it turns named arguments into typed values, calls the functions
 * in commands and sends back JSON, raw bytes or an error message. Arguments are checked on the
 * calling thread, and a bad one is rejected before any work is queued. File work then goes through
 * run_off_main_thread, whose task holds its own copy of the invocation and the values it needs.
 * PdfCommandHandler::handle picks by exact name and offers names it does not know to the trash,
 * saved-file and streaming handlers in turn.
 */
#include "host/plugins/pdf_command_handler.h"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/commands/engine_failure_log.h"
#include "host/commands/file_identity.h"
#include "host/commands/pdf_commands.h"
#include "host/commands/pdf_payload_json.h"

namespace palvix::plugins {

namespace {

using bridge::Invocation;
using nlohmann::ordered_json;

// For commands that have no value to give back: success reaches the page as null, failure as the
// error's message.
void answer_status(const Invocation& invocation, const Status& status) {
  if (status) {
    invocation.resolve(nullptr);
  } else {
    invocation.reject(status.error().message);
  }
}

// Runs a command's file work on a worker thread, so a slow disk, a network mount or a huge file
// never stops the window. Nothing thrown there may end the process: it becomes the answer.
template <typename Work>
void run_off_main_thread(const Invocation& invocation, Work work) {
  // The invocation is captured by copy, so the task does not depend on how long the caller's
  // reference lives.
  invocation.spawn([invocation, work = std::move(work)]() mutable {
    try {
      work(invocation);
    } catch (const std::bad_alloc&) {
      // Caught before std::exception, its base class, which would otherwise take it and show the
      // bare what() text.
      invocation.reject("There is not enough memory to finish " + invocation.name() + ".");
    } catch (const std::exception& failure) {
      invocation.reject(invocation.name() + " failed: " + failure.what());
    } catch (...) {
      invocation.reject(invocation.name() + " failed.");
    }
  });
}

// The optional "expected" argument: the identity the page recorded when it read the file.
Result<std::optional<commands::FileIdentity>> expected_identity(const Invocation& invocation) {
  // There are three outcomes: an error for a bad argument, an empty optional when the page sent
  // none, and otherwise the identity. The empty one is passed on as it is, and the command then
  // has no identity to compare.
  auto value = invocation.args().optional_value("expected");
  if (!value) return value.error();
  if (!value->has_value()) return std::optional<commands::FileIdentity>();
  auto identity = commands::identity_from_json(**value);
  // An identity that cannot be read is rejected and not treated as absent, since that would
  // silently drop the comparison the page asked for.
  if (!identity) {
    return Error{"invalid args `expected` for command `" + invocation.name() +
                 "`: " + identity.error().message};
  }
  return std::optional<commands::FileIdentity>(*identity);
}

// Does no file work, so it answers at once on the calling thread.
void greet(Invocation& invocation) {
  auto name = invocation.args().string("name");
  if (!name) return invocation.reject(name.error().message);
  invocation.resolve(commands::greet(*name));
}

// The page's PDF engine failed on a file: its own text goes to the log, never to the screen.
void log_engine_failure(Invocation& invocation) {
  auto file = invocation.args().string("file");
  if (!file) return invocation.reject(file.error().message);
  auto text = invocation.args().string("text");
  if (!text) return invocation.reject(text.error().message);
  // Runs on the calling thread, unlike the file commands, and the page gets its null only after
  // this returns.
  commands::log_engine_failure(*file, *text);
  invocation.resolve(nullptr);
}

// The task answers through call, the invocation that run_off_main_thread hands it, and each path
// through the lambda answers exactly once.
void pdf_file_identity(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  run_off_main_thread(invocation, [path = *path](const Invocation& call) {
    auto identity = commands::pdf_file_identity(path);
    if (!identity) return call.reject(identity.error().message);
    call.resolve(ordered_json(*identity));
  });
}

void read_pdf_file(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto expected = expected_identity(invocation);
  if (!expected) return invocation.reject(expected.error().message);
  // The values are copied out of their Results here, because those locals end with this function,
  // possibly before the worker starts.
  run_off_main_thread(invocation, [path = *path, expected = *expected](const Invocation& call) {
    auto contents = commands::read_pdf_file(path, expected);
    if (!contents) return call.reject(contents.error().message);
    // Raw bytes: the page library turns them into a Uint8Array without a JSON array in between.
    call.resolve_bytes(std::move(contents->bytes));
  });
}

// Lists a folder whose path the page already has; select_pdf_folder is the way in when the user
// has yet to pick one.
void read_pdf_folder(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  run_off_main_thread(invocation, [path = *path](const Invocation& call) {
    auto files = commands::read_pdf_folder(path);
    if (!files) return call.reject(files.error().message);
    call.resolve(ordered_json(*files));
  });
}

void select_pdf_folder(Invocation& invocation, commands::FileDialogs& dialogs) {
  // The dialog belongs to the main thread; only the listing moves off it.
  auto folder = commands::pick_pdf_folder(dialogs);
  // Picking no folder is not an error: the page gets null, while a listing that fails is a
  // rejection.
  if (!folder) return invocation.resolve(nullptr);
  run_off_main_thread(invocation, [folder = *folder](const Invocation& call) {
    auto payload = commands::list_picked_folder(folder);
    if (!payload) return call.reject(payload.error().message);
    call.resolve(ordered_json(*payload));
  });
}

void save_pdf_file(Invocation& invocation, commands::FileDialogs& dialogs) {
  // Checked before the dialog opens, so a call without usable bytes does not make the user choose
  // a name for nothing.
  auto bytes = invocation.args().bytes("bytes");
  if (!bytes) return invocation.reject(bytes.error().message);
  auto path = commands::choose_pdf_save_path(dialogs);
  // The page can tell three endings apart: false when no path was chosen, true once the file is
  // saved, and a rejection when saving failed.
  if (!path) return invocation.resolve(false);
  // The bytes stay with the invocation's arguments, which the task keeps alive.
  run_off_main_thread(invocation, [path = *path, bytes = *bytes](const Invocation& call) {
    auto saved = commands::save_pdf_file_to(path, bytes);
    if (!saved) return call.reject(saved.error().message);
    call.resolve(true);
  });
}

// An identity the page sent goes along to the delete, and answer_status turns the outcome into
// null or a message.
void delete_pdf_file(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto expected = expected_identity(invocation);
  if (!expected) return invocation.reject(expected.error().message);
  run_off_main_thread(invocation, [path = *path, expected = *expected](const Invocation& call) {
    answer_status(call, commands::delete_pdf_file(path, expected));
  });
}

void overwrite_pdf_file(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto bytes = invocation.args().bytes("bytes");
  if (!bytes) return invocation.reject(bytes.error().message);
  auto expected = expected_identity(invocation);
  if (!expected) return invocation.reject(expected.error().message);
  // As in save_pdf_file, the captured bytes count on the copy of the invocation that the task
  // holds.
  run_off_main_thread(invocation,
                      [path = *path, bytes = *bytes, expected = *expected](const Invocation& call) {
                        auto written = commands::overwrite_pdf_file(path, bytes, expected);
                        if (!written) return call.reject(written.error().message);
                        // The new file's identity, so the page can rewrite it again later.
                        call.resolve(ordered_json(*written));
                      });
}

}  // namespace

// True means that the command was taken on, not that it succeeded: a call rejected for a bad
// argument also returns true. The names listed here win over the same names in the handlers
// further down.
bool PdfCommandHandler::handle(std::string_view command, Invocation& invocation) {
  if (command == "greet") {
    greet(invocation);
  } else if (command == "log_engine_failure") {
    log_engine_failure(invocation);
  } else if (command == "pdf_file_identity") {
    pdf_file_identity(invocation);
  } else if (command == "read_pdf_file") {
    read_pdf_file(invocation);
  } else if (command == "read_pdf_folder") {
    read_pdf_folder(invocation);
  } else if (command == "select_pdf_folder") {
    select_pdf_folder(invocation, *dialogs_);
  } else if (command == "save_pdf_file") {
    save_pdf_file(invocation, *dialogs_);
  } else if (command == "delete_pdf_file") {
    delete_pdf_file(invocation);
  } else if (command == "overwrite_pdf_file") {
    overwrite_pdf_file(invocation);
  } else if (trash_commands_ && trash_commands_->handle(command, invocation)) {
    // trash_commands_ may be unset; its commands then fall through to the handlers below.
    return true;
  } else if (streaming_.saved().handle(command, invocation, launcher_)) {
    return true;
  } else {
    // Last in the chain, so its result tells the caller whether anyone knew the command.
    return streaming_.handle(command, invocation);
  }
  return true;
}

}  // namespace palvix::plugins
