#include "platform/DialogTemplate.h"

#include <stdexcept>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The static library's resources are registered only on request.
static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace {

[[noreturn]] void Fail(unsigned id, const std::string& what) {
    throw std::runtime_error("dialog template " + std::to_string(id) + ": " + what);
}

QPoint ReadPair(unsigned id, const QJsonObject& object, const char* key) {
    const QJsonArray pair = object.value(key).toArray();
    if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
        Fail(id, std::string("\"") + key + "\" must be two numbers");
    return {pair[0].toInt(), pair[1].toInt()};
}

ControlKind ReadKind(unsigned id, const QString& kind) {
    static const std::pair<const char*, ControlKind> kinds[] = {
        {"label", ControlKind::Label},
        {"edit", ControlKind::Edit},
        {"pushbutton", ControlKind::PushButton},
        {"defpushbutton", ControlKind::DefPushButton},
        {"groupbox", ControlKind::GroupBox},
        {"ownerdraw", ControlKind::OwnerDrawButton},
        {"icon", ControlKind::Icon},
    };
    for (const auto& [name, value] : kinds)
        if (kind == QLatin1String(name)) return value;
    Fail(id, "unknown control kind \"" + kind.toStdString() +
                 "\" (expected label, edit, pushbutton, defpushbutton, groupbox, ownerdraw or "
                 "icon)");
}

ControlTemplate ReadControl(unsigned id, const QJsonObject& object) {
    ControlTemplate control;
    control.id = object.value("id").toInt(-1);
    control.kind = ReadKind(id, object.value("kind").toString());
    control.text = object.value("text").toString().toStdString();
    control.icon = static_cast<unsigned>(object.value("icon").toInt(0));
    const QPoint at = ReadPair(id, object, "at");
    const QPoint size = ReadPair(id, object, "size");
    control.rect = QRect(at.x(), at.y(), size.x(), size.y());
    for (const QJsonValue& flag : object.value("flags").toArray()) {
        const QString name = flag.toString();
        if (name == "disabled") {
            control.disabled = true;
        } else if (name == "notabstop") {
            control.noTabStop = true;
        } else if (name == "wraps") {
            control.wraps = true;
        } else {
            Fail(id, "unknown control flag \"" + name.toStdString() +
                         "\" (expected disabled, notabstop or wraps)");
        }
    }
    return control;
}

}  // namespace

DialogTemplate LoadDialogTemplate(unsigned id) {
    InitDialogResources();
    QFile file(QString(":/dialogs/%1.json").arg(id));
    if (!file.open(QIODevice::ReadOnly)) Fail(id, "not found among the resources");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        Fail(id, "not valid JSON at offset " + std::to_string(error.offset) + ": " +
                     error.errorString().toStdString());
    const QJsonObject root = document.object();

    DialogTemplate result;
    result.id = id;
    result.caption = root.value("caption").toString().toStdString();
    const QPoint size = ReadPair(id, root, "size");
    result.size = QSize(size.x(), size.y());
    const QJsonArray font = root.value("font").toArray();
    if (font.size() != 2 || !font[0].isString() || !font[1].isDouble())
        Fail(id, "\"font\" must be a family and a point size");
    result.fontFamily = font[0].toString().toStdString();
    result.fontPointSize = font[1].toInt();
    for (const QJsonValue& style : root.value("style").toArray()) {
        const QString name = style.toString();
        if (name == "sysmenu") {
            result.systemMenu = true;
        } else if (name == "modalframe") {
            result.modalFrame = true;
        } else {
            Fail(id,
                 "unknown style \"" + name.toStdString() + "\" (expected sysmenu or modalframe)");
        }
    }
    for (const QJsonValue& control : root.value("controls").toArray())
        result.controls.push_back(ReadControl(id, control.toObject()));
    return result;
}
