#pragma once

// What the host and the page extension (the .so in the web process) say to each other about
// shared-memory transfers. Each transfer is named by a one-time token that the host makes.

namespace palvix::shell::gtk::shared_bytes {

// The page asks for a region to copy an upload into: parameters "(t)" (length). Reply
// kRegion with "(st)" (token, length) and the region's fd, or kRefused with "(s)" (reason).
inline constexpr char kReserveMessage[] = "palvix.shared-bytes.reserve";
// The page claims a download by its token: "(s)". Reply kRegion "(st)" and the fd, or kRefused.
inline constexpr char kClaimMessage[] = "palvix.shared-bytes.claim";
// The page has copied a claimed download out: "(s)". Reply kDone "()".
inline constexpr char kDoneMessage[] = "palvix.shared-bytes.done";

inline constexpr char kRegionReply[] = "palvix.shared-bytes.region";
inline constexpr char kRefusedReply[] = "palvix.shared-bytes.refused";
inline constexpr char kDoneReply[] = "palvix.shared-bytes.done";

// The window property through which the extension hands its functions to the page scripts;
// the first of them takes the functions and removes the property.
inline constexpr char kPageHookName[] = "__palvixSharedBytes";

// Only documents of this origin get the functions.
inline constexpr char kPageOrigin[] = "palvix://localhost";

}  // namespace palvix::shell::gtk::shared_bytes
