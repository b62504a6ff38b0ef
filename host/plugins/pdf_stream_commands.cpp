/*
 * Carries the page's streaming commands to the chunk reader, the write sessions and the previews.
 * The handler matches the command name and hands the call to one free function, which decodes the
 * arguments on the calling thread and rejects at the first bad one. The reading and writing
 * commands then spawn a task that owns copies of the decoded values and answers from there, while
 * the two preview commands answer before they return. A write runs as begin, then appends, then
 * commit or abort, tied together by the token that begin answers with.
 */
#include "host/plugins/pdf_stream_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/byte_buffer_pool.h"
#include "host/bridge/reply.h"
#include "host/commands/file_identity.h"
#include "host/commands/pdf_chunk_reading.h"

namespace palvix::plugins {

namespace {

using bridge::dump_json;
using bridge::Invocation;
using commands::FileIdentity;
using nlohmann::ordered_json;

// With key `length` and command `read_pdf_chunk` the text starts "invalid args `length` for
// command `read_pdf_chunk`: ", followed by the description.
std::string invalid_args(const Invocation& invocation, std::string_view key,
                         std::string_view description) {
  return "invalid args `" + std::string(key) + "` for command `" + invocation.name() +
         "`: " + std::string(description);
}

// The identity under `key`: nullopt when it is missing or null.
Result<std::optional<FileIdentity>> optional_identity(const Invocation& invocation,
                                                      std::string_view key) {
  // Two layers come back: the Result says whether the lookup failed, the optional inside it
  // whether there is anything to decode. A missing value therefore succeeds as an empty identity,
  // and a value that is present but malformed is an error.
  auto value = invocation.args().optional_value(key);
  if (!value) return value.error();
  if (!value->has_value()) return std::optional<FileIdentity>();
  auto identity = commands::identity_from_json(**value);
  if (!identity) return Error{invalid_args(invocation, key, identity.error().message)};
  return std::optional<FileIdentity>(*identity);
}

// Leans on optional_identity for the decoding and turns its empty success into an error, so
// callers can dereference the result without a second check.
Result<FileIdentity> required_identity(const Invocation& invocation, std::string_view key) {
  auto identity = optional_identity(invocation, key);
  if (!identity) return identity.error();
  if (!identity->has_value()) {
    return Error{
        invalid_args(invocation, key,
                     "command " + invocation.name() + " missing required key " + std::string(key))};
  }
  return **identity;
}

// For operations that have nothing to report but success: the page sees null, or the error's
// message as a rejection.
void answer_status(const Invocation& invocation, const Status& status) {
  if (status) return invocation.resolve(nullptr);
  invocation.reject(status.error().message);
}

// The file's bytes come first and the header last, because the identity is known only once the
// read is done. A receiver works from the end: the last 4 bytes give the length of the JSON, the
// JSON lies just before them, and what remains is the chunk.
void read_pdf_chunk(Invocation& invocation) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto offset = invocation.args().u64("offset");
  if (!offset) return invocation.reject(offset.error().message);
  auto length = invocation.args().u64("length");
  if (!length) return invocation.reject(length.error().message);
  auto expected = optional_identity(invocation, "expected");
  if (!expected) return invocation.reject(expected.error().message);
  // Checked before the task is spawned, because the length sizes the buffer there. The bound also
  // keeps `length + 256` from wrapping around and the casts to size_t from losing bits.
  if (*length > commands::kLargestPdfChunk) {
    return invocation.reject(invalid_args(invocation, "length", "a chunk of at most 64 MiB"));
  }
  invocation.spawn([invocation, path = *path, offset = *offset, length = *length,
                    expected = *expected] {
    // Room for the header too; memory reused from earlier reads, which costs no page faults.
    std::vector<std::uint8_t> answer =
        shared_byte_buffers().take(static_cast<std::size_t>(length) + 256);
    auto identity =
        commands::read_pdf_chunk(path, offset, static_cast<std::size_t>(length), expected, answer);
    if (!identity) return invocation.reject(identity.error().message);
    // The size from the identity: the file the bytes came from.
    ordered_json header = {{"size", identity->size}, {"identity", ordered_json(*identity)}};
    const std::string text = dump_json(header);
    // The 256 extra bytes asked for above are only an estimate for the header; the vector grows if
    // the JSON and its length need more.
    answer.insert(answer.end(), text.begin(), text.end());
    const auto length_bytes = static_cast<std::uint32_t>(text.size());
    // Lowest byte first, whatever the byte order of the machine: a header of 300 bytes is 0x12C
    // and goes out as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
      answer.push_back(static_cast<std::uint8_t>(length_bytes >> shift));
    }
    invocation.resolve_bytes(std::move(answer));
  });
}

// The path comes from the page here, so no dialog is shown. The identity it expects to find there
// goes along to the session, empty when the page gave none.
void begin_pdf_overwrite(Invocation& invocation,
                         const std::shared_ptr<commands::PdfWriteSessions>& sessions) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto expected = optional_identity(invocation, "expected");
  if (!expected) return invocation.reject(expected.error().message);
  invocation.spawn([invocation, sessions, path = *path, expected = *expected] {
    auto token = sessions->begin(path, expected);
    if (!token) return invocation.reject(token.error().message);
    invocation.resolve(*token);
  });
}

// The dialog has to run before the spawn, on the calling thread; only the opening of the session
// goes to a worker.
void begin_pdf_save(Invocation& invocation, commands::FileDialogs& dialogs,
                    const std::shared_ptr<commands::PdfWriteSessions>& sessions,
                    const std::shared_ptr<SavedPdfs>& saved) {
  const commands::SaveDialogOptions options{"concatenated.pdf", "PDF", {"pdf"}};
  const std::optional<std::string> path = dialogs.choose_save_path(options);
  // Cancelling is an ordinary outcome and not an error, so the page gets null in place of a token.
  if (!path) return invocation.resolve(nullptr);
  invocation.spawn([invocation, sessions, saved, path = *path] {
    // The path was chosen just now in the dialog, so the page has no earlier identity to compare
    // with.
    auto token = sessions->begin(path, std::nullopt);
    if (!token) return invocation.reject(token.error().message);
    // Remembered before the answer goes out, so a page that uses the token at once finds its path.
    // The entry is made when the session begins, not when it is committed.
    saved->remember(*token, path);
    invocation.resolve(*token);
  });
}

void append_pdf_write(Invocation& invocation,
                      const std::shared_ptr<commands::PdfWriteSessions>& sessions) {
  auto session = invocation.args().string("session");
  if (!session) return invocation.reject(session.error().message);
  auto bytes = invocation.args().bytes("bytes");
  if (!bytes) return invocation.reject(bytes.error().message);
  // The bytes live in the invocation's arguments, which the task's copy keeps alive.
  invocation.spawn([invocation, sessions, session = *session, bytes = *bytes] {
    // The answer goes out only after the append has returned, which is what lets a page that waits
    // for it keep its chunks in order.
    answer_status(invocation, sessions->append(session, bytes));
  });
}

// Answers with the identity of the written file in the JSON form that commands taking `expected`
// decode, so the page can pass it back later.
void commit_pdf_write(Invocation& invocation,
                      const std::shared_ptr<commands::PdfWriteSessions>& sessions) {
  auto session = invocation.args().string("session");
  if (!session) return invocation.reject(session.error().message);
  invocation.spawn([invocation, sessions, session = *session] {
    auto identity = sessions->commit(session);
    if (!identity) return invocation.reject(identity.error().message);
    invocation.resolve(ordered_json(*identity));
  });
}

// Ends a session without a commit. A failure to abort is reported like that of an append.
void abort_pdf_write(Invocation& invocation,
                     const std::shared_ptr<commands::PdfWriteSessions>& sessions) {
  auto session = invocation.args().string("session");
  if (!session) return invocation.reject(session.error().message);
  invocation.spawn([invocation, sessions, session = *session] {
    answer_status(invocation, sessions->abort(session));
  });
}

// Nothing is spawned: the preview is opened and answered on the calling thread, which is why a
// plain reference to the previews is enough. Unlike a chunk read, this insists on an identity, so
// the page has to say which file it means and not just where it lies.
void preview_pdf_file(Invocation& invocation, commands::PdfPreviews& previews) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto expected = required_identity(invocation, "expected");
  if (!expected) return invocation.reject(expected.error().message);
  auto url = previews.open(*path, *expected);
  if (!url) return invocation.reject(url.error().message);
  invocation.resolve(*url);
}

// The page gets null for any string it passes as `url`; only a bad argument is rejected.
void release_pdf_preview(Invocation& invocation, commands::PdfPreviews& previews) {
  auto url = invocation.args().string("url");
  if (!url) return invocation.reject(url.error().message);
  previews.release(*url);
  invocation.resolve(nullptr);
}

}  // namespace

// True means the command was recognised, even if its arguments were then rejected. False leaves
// the invocation unanswered, so the caller can offer it elsewhere. The sessions and saved paths
// are passed as shared pointers because tasks use them after this returns.
bool PdfStreamCommands::handle(std::string_view command, Invocation& invocation) {
  if (command == "read_pdf_chunk") {
    read_pdf_chunk(invocation);
  } else if (command == "begin_pdf_save") {
    begin_pdf_save(invocation, *dialogs_, sessions_, saved_);
  } else if (command == "begin_pdf_overwrite") {
    begin_pdf_overwrite(invocation, sessions_);
  } else if (command == "append_pdf_write") {
    append_pdf_write(invocation, sessions_);
  } else if (command == "commit_pdf_write") {
    commit_pdf_write(invocation, sessions_);
  } else if (command == "abort_pdf_write") {
    abort_pdf_write(invocation, sessions_);
  } else if (command == "preview_pdf_file") {
    preview_pdf_file(invocation, *previews_);
  } else if (command == "release_pdf_preview") {
    release_pdf_preview(invocation, *previews_);
  } else {
    return false;
  }
  return true;
}

}  // namespace palvix::plugins
