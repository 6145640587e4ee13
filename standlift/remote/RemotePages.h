// The web remote's page, its files and the API's description, compiled into the program:
// nothing is served from disk, nothing from outside.
#pragma once

#include <span>

#include "remote/RemoteApi.h"

namespace lecterna {

std::span<const RemotePageFile> RemotePages();

}  // namespace lecterna
