/*
 * Passes the task its name; the other fields keep their defaults.
 */
#include "core/Task.h"

Task::Task(const std::string& name) : Named(name) {}
