/*
 * Entry point: runs AgentMain and makes its result the process's exit code.
 */
#include "agent/AgentMain.h"

int main() { return AgentMain(); }
