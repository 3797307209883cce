#pragma once

#include <string>

// The four details typed at enrolment.
struct PersonDetails {
    std::string name;
    std::string address;
    std::string occupation;
    std::string otherinfo;

    bool operator==(const PersonDetails&) const = default;
};

// The details with each blank one replaced by the text stored for a person enrolled without it.
// Blank means no characters at all: spaces count. "Ocuupation" is spelt as the program has
// always stored it.
inline PersonDetails WithDefaultTexts(PersonDetails details) {
    const auto blank = [](std::string& detail, const char* text) {
        if (detail.empty()) detail = text;
    };
    blank(details.name, "No Name Entered");
    blank(details.address, "No Address Entered");
    blank(details.occupation, "No Ocuupation Entered");
    blank(details.otherinfo, "No Extra Info Entered");
    return details;
}
