// How the link's service, topic and item names map onto the session bus: a service is a
// bus name, a topic an object path. Pure text rules, shared by the program, the stand-in
// teleprompter and the tests, so that every side computes the same names.
#pragma once

#include <string>
#include <string_view>

namespace lecterna::dde {

inline constexpr char kBusNamePrefix[] = "org.quorvex.dde.";
inline constexpr char kInterfaceName[] = "org.quorvex.dde.Conversation";
inline constexpr char kTopicPathPrefix[] = "/topic/";

// Errors a server answers with; the names are part of the contract.
inline constexpr char kErrorUnknownItem[] = "org.quorvex.dde.Error.UnknownItem";
inline constexpr char kErrorNotText[] = "org.quorvex.dde.Error.NotText";
inline constexpr char kErrorTooLarge[] = "org.quorvex.dde.Error.TooLarge";

// "org.quorvex.dde." + the service, lower-cased (service names compare without regard to
// case, and the program file may be named in either), every character outside [a-z0-9_]
// replaced by "_", and "_" put first when it would start with a digit or be empty.
std::string BusNameForService(std::string_view service);

// "/topic/" + the topic lower-cased (A-Z only) with every byte outside [a-z0-9] written as
// "_" and two lower-case hex digits; the empty topic is "/topic/_". Lower-casing makes the
// path the same for every spelling of the topic, which is how topics match without
// regard to case; the server's Topic property keeps the exact text.
std::string ObjectPathForTopic(std::string_view topic);

// The service name a program file gives: its name without folder (on Windows after either
// separator), cut at its first ".".
std::string ServiceFromProgramFile(std::string_view path);

}  // namespace lecterna::dde
