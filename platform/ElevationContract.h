#pragma once
// The contract between a program that asks to run something elevated and the
// elevation helper that does it (the "runas" verb).
//
// The asking program starts the helper as
//     <helper> <target> [<parameter>...]
// with the target's folder as working folder and, when the target is to run
// hidden, the standard streams on /dev/null. The helper
//   - asks the user (or its policy) whether the target may run with
//     administrator rights;
//   - when allowed, starts the target elevated and detached (its own session,
//     the helper's standard streams passed on), naming the asking user in the
//     target's environment as kElevatedForUidVariable = that user's numeric id,
//     so the elevated program resolves that user's folders, settings and
//     guards; then exits 0;
//   - exits kElevationRefusedExitCode when the user refused;
//   - exits with any other status when it could not start the target.
// The asking program waits for the helper's exit, as ShellExecuteEx waits for
// the user's answer.
//
// The helper is configured through the environment variable
// kElevationHelperVariable (the helper's absolute path); without it a program
// that already is administrator starts the target directly and any other gets
// the "cancelled" answer.

namespace platform {

constexpr const char kElevationHelperVariable[] = "QV_ELEVATION_HELPER";
constexpr const char kElevatedForUidVariable[] = "QV_ELEVATED_FOR_UID";
constexpr int kElevationRefusedExitCode = 126;

}  // namespace platform
