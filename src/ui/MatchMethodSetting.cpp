/*
 * Keeps the chosen matcher in the user's settings and offers it in a menu. One mapping from
 * matcher to command id serves appending, checking and recognising the entries, so the three
 * agree.
 */
#include "ui/MatchMethodSetting.h"

#include <QSettings>

namespace {

const char* const kKey = "recognition/method";

QSettings Settings() { return QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")); }

// System-menu commands, below the system's own (0xF000 and up), in steps of 16 as Windows wants.
unsigned MatchMethodCommand(MatchMethod method) {
    // A matcher of value 1 gets 0x110. The low four bits stay zero because Windows uses them
    // itself in system commands.
    return 0x100 + 0x10 * static_cast<unsigned>(method);
}

std::string MatchMethodCaption(MatchMethod method) {
    return method == MatchMethod::Eigen ? "Match with each person's &eigenfaces"
                                        : "Match with &LBP histograms";
}

}  // namespace

MatchMethod LoadMatchMethod() {
    const std::string name = Settings().value(kKey).toString().toStdString();
    return ParseMatchMethod(name).value_or(MatchMethod::Eigen);
}

void SaveMatchMethod(MatchMethod method) {
    QSettings settings = Settings();
    settings.setValue(kKey, QString::fromStdString(MatchMethodName(method)));
    // Writes the choice out before returning.
    settings.sync();
}

void AppendMatchMethodEntries(CMenu& menu, MatchMethod chosen) {
    menu.AppendMenu(MF_SEPARATOR);
    for (const MatchMethod method : kMatchMethods)
        menu.AppendMenu(MF_STRING, MatchMethodCommand(method), MatchMethodCaption(method));
    // The entries must exist before one can be checked.
    CheckMatchMethodEntry(menu, chosen);
}

void CheckMatchMethodEntry(CMenu& menu, MatchMethod chosen) {
    for (const MatchMethod method : kMatchMethods)
        menu.CheckMenuItem(MatchMethodCommand(method),
                           method == chosen ? MF_CHECKED : MF_UNCHECKED);
}

std::optional<MatchMethod> MatchMethodOfCommand(unsigned id) {
    // An id that belongs to no matcher gives nothing, so the caller can tell other menu commands
    // apart.
    for (const MatchMethod method : kMatchMethods)
        if (id == MatchMethodCommand(method)) return method;
    return std::nullopt;
}
