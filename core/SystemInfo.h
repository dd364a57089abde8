#pragma once
// Texts that describe the machine for the log banner; none is used for decisions.
#include <string>

std::string GetOSVersionText();
std::string GetComputerNameText();
std::string GetSystemLanguageName();
// vendor + ", " + identifier + ", ~" + clock + " Mhz"
std::string GetProcessorText();
// "physical %.1f mb (available %.1f mb), virtual %.1f mb (available %.1f mb)"
std::string GetMemoryStatusText();
// The build's date as "Feb 19 2019".
std::string GetBuildDateText();
