/*
 * Connects page commands to the PDF functions in commands:: by decoding named arguments from the
 * Invocation, calling the function and turning its result into a resolve or a reject. A failed
 * decode or a failed command returns at once with its error message as the rejection. handle()
 * picks the function by exact name and hands names it does not know to the streaming commands.
 */
#include "host/bridge/app_command_handler.h"

#include <nlohmann/json.hpp>

#include "host/commands/pdf_commands.h"
#include "host/commands/pdf_payload_json.h"

namespace palvix::bridge {

namespace {

using nlohmann::ordered_json;

// For commands that have an outcome but no value: the page gets null on success and the error text
// otherwise.
void answer_status(Invocation& invocation, const Status& status) {
  if (status) {
    invocation.resolve(nullptr);
  } else {
    invocation.reject(status.error().message);
  }
}

void greet(Invocation& invocation) {
  auto name = invocation.args().string("name");
  if (!name) return invocation.reject(name.error().message);
  invocation.resolve(commands::greet(*name));
}

void read_pdf_file(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto bytes = commands::read_pdf_file(*path);
  if (!bytes) return invocation.reject(bytes.error().message);
  // Raw bytes: the page library turns them into a Uint8Array without a JSON array in between.
  invocation.resolve_bytes(std::move(bytes).value());
}

void read_pdf_folder(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto files = commands::read_pdf_files_from_folder(*path);
  if (!files) return invocation.reject(files.error().message);
  invocation.resolve(ordered_json(*files));
}

void select_pdf_folder(Invocation& invocation, commands::FileDialogs& dialogs) {
  auto folder = commands::select_pdf_folder(dialogs);
  if (!folder) return invocation.reject(folder.error().message);
  // Success without a folder is not an error: the page gets null and has to test for it before
  // using the answer.
  if (!folder->has_value()) return invocation.resolve(nullptr);
  invocation.resolve(ordered_json(**folder));
}

void save_pdf_file(Invocation& invocation, commands::FileDialogs& dialogs) {
  auto bytes = invocation.args().bytes("bytes");
  if (!bytes) return invocation.reject(bytes.error().message);
  // The bytes are a view into the invocation's arguments, not a copy, so the invocation must
  // outlive this call.
  auto saved = commands::save_pdf_file(dialogs, *bytes);
  if (!saved) return invocation.reject(saved.error().message);
  invocation.resolve(*saved);
}

void delete_pdf_file(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  answer_status(invocation, commands::delete_pdf_file(*path));
}

void overwrite_pdf_file(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  // Decoded before the command runs, so a bad byte array is rejected with the file on disk
  // untouched.
  auto bytes = invocation.args().bytes("bytes");
  if (!bytes) return invocation.reject(bytes.error().message);
  answer_status(invocation, commands::overwrite_pdf_file(*path, *bytes));
}

}  // namespace

bool AppCommandHandler::handle(std::string_view command, Invocation& invocation) {
  if (command == "greet") {
    greet(invocation);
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
  } else {
    return streaming_.handle(command, invocation);
  }
  // True means the name was known, not that the command succeeded: a rejected delete also ends
  // here.
  return true;
}

}  // namespace palvix::bridge
