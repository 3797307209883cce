#include "ui/MatchMethodSetting.h"

#include <QSettings>

namespace {

const char* const kKey = "recognition/method";

QSettings Settings() { return QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")); }

}  // namespace

MatchMethod LoadMatchMethod() {
    const std::string name = Settings().value(kKey).toString().toStdString();
    return ParseMatchMethod(name).value_or(MatchMethod::Eigen);
}

void SaveMatchMethod(MatchMethod method) {
    QSettings settings = Settings();
    settings.setValue(kKey, QString::fromStdString(MatchMethodName(method)));
    settings.sync();
}
