#pragma once
// Texts that describe the machine for the log banner; none is used for decisions.
#include <string>

class LogTarget;

std::string GetOSVersionText();
std::string GetComputerNameText();
std::string GetSystemLanguageName();
// vendor + ", " + identifier + ", ~" + clock + " Mhz"
std::string GetProcessorText();
// "physical %.1f mb (available %.1f mb), virtual %.1f mb (available %.1f mb)"
std::string GetMemoryStatusText();
// The build's date as "Feb 19 2019".
std::string GetBuildDateText();

// The banner every log target writes when it is constructed: section lines of that
// target alone, between two lines of 68 dashes.
void WriteLogBanner(LogTarget& target);
