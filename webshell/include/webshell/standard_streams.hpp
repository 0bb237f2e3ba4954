#pragma once

/// @file
/// The three standard streams, made safe to use.

namespace webshell {

/// Makes sure descriptors 0, 1 and 2 are open, putting /dev/null on each one
/// that is not. A program started with one of them closed would otherwise get
/// its next descriptor there (the display connection, a socket of the web
/// engine), and a later write to standard output or error would land in it.
/// Call first in main, before anything opens a descriptor.
void ensureStandardStreams() noexcept;

}  // namespace webshell
