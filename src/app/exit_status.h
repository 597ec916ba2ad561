#pragma once
// The program's exit statuses.

namespace hystrem {

// Exit statuses, a contract that scripts rely on.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;        // an error ended the program
inline constexpr int kExitUsage = 2;        // no file name, or an unknown option
inline constexpr int kExitInterrupted = 3;  // the key script ended or the window closed

}  // namespace hystrem
