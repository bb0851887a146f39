// The persistence component: the forms it covers, the close hook, the
// settings file's place, and the walks of ChargeTout and SauveTout.
#include "config/svgeditini.h"

#include "config/formcontrols.h"
#include "ini/inifile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWidget>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcConfig, "ringlet.config")

namespace
{

// Forms that have held a component, in order; and the first of them, which
// stands for the application's main form.
QList<QPointer<QWidget>> &registeredForms()
{
    static QList<QPointer<QWidget>> forms;
    return forms;
}

QPointer<QWidget> &mainForm()
{
    static QPointer<QWidget> form;
    return form;
}

QString &settingsOverride()
{
    static QString path;
    return path;
}

} // namespace

QListWidgetItem *TCheckListBox::addCheckItem(const QString &text)
{
    auto *item = new QListWidgetItem(text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

TSvgEditIni::TSvgEditIni(QWidget *form)
    : QObject(form)
{
    auto &forms = registeredForms();
    forms.removeIf([](const QPointer<QWidget> &f) { return f.isNull(); });
    if (!forms.contains(form))
        forms.append(form);

    if (mainForm().isNull())
        mainForm() = form;
    if (mainForm() != form)
        return;
    // Take over the form's close: a component already hooked there becomes
    // the previous handler; otherwise the form's own close handling is.
    FFiche = form;
    TSvgEditIni *previous = nullptr;
    for (TSvgEditIni *other : form->findChildren<TSvgEditIni *>(Qt::FindDirectChildrenOnly)) {
        if (other != this && other->FFiche == form)
            previous = other;
    }
    if (previous) {
        form->removeEventFilter(previous);
        QPointer<TSvgEditIni> guard(previous);
        FAncienOnClose = [guard](QCloseEvent *event) {
            if (guard)
                guard->FermetureFiche(event);
        };
    } else {
        QPointer<QWidget> target(form);
        FAncienOnClose = [target](QCloseEvent *event) {
            if (target)
                static_cast<QObject *>(target.data())->event(event); // runs the form's closeEvent()
        };
    }
    form->installEventFilter(this);
}

TSvgEditIni::~TSvgEditIni() = default;

bool TSvgEditIni::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FFiche && event->type() == QEvent::Close) {
        FermetureFiche(static_cast<QCloseEvent *>(event));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TSvgEditIni::FermetureFiche(QCloseEvent *event)
{
    if (FAncienOnClose)
        FAncienOnClose(event);
    SauveTout();
}

void TSvgEditIni::Loaded()
{
    ChargeTout();
}

TSvgEditIni *TSvgEditIni::TrouveEditIni(const QWidget *form)
{
    const auto components = form->findChildren<TSvgEditIni *>(Qt::FindDirectChildrenOnly);
    return components.isEmpty() ? nullptr : components.back();
}

bool TSvgEditIni::ContientEditIni(const QWidget *form)
{
    return TrouveEditIni(form) != nullptr;
}

QList<QWidget *> TSvgEditIni::forms()
{
    QList<QWidget *> result;
    for (const auto &form : registeredForms()) {
        if (form && ContientEditIni(form))
            result.append(form);
    }
    return result;
}

QString TSvgEditIni::settingsFileName(const QString &executable)
{
    QString name = QFileInfo(executable).fileName();
    // Without the extension, if there is one (the original cut four
    // characters, which only worked for "name.exe").
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name + QStringLiteral(".ini");
}

void TSvgEditIni::setSettingsFileOverride(const QString &path)
{
    settingsOverride() = path;
}

QString TSvgEditIni::settingsFilePath()
{
    if (!settingsOverride().isEmpty())
        return settingsOverride();
    const QString exe = QCoreApplication::applicationFilePath();
    QString folder = QFileInfo(exe).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        // An installed program cannot write beside itself: the user's
        // folder, the one that also holds the telephone line file.
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/ringlet");
        QDir().mkpath(folder);
    }
    return QDir(folder).filePath(settingsFileName(exe));
}

void TSvgEditIni::ChargeTout()
{
    const ini::IniFile file(settingsFilePath());
    for (QWidget *form : forms()) {
        const TSvgEditIni *flags = TrouveEditIni(form);
        for (QWidget *control : config::persistableControls(form))
            flags->chargeControl(file, form->objectName(), control);
    }
}

void TSvgEditIni::SauveTout()
{
    ini::IniFile file(settingsFilePath());
    int failed = 0;
    for (QWidget *form : forms()) {
        const TSvgEditIni *flags = TrouveEditIni(form);
        for (QWidget *control : config::persistableControls(form)) {
            // A failure ends this control's save; the next control is saved.
            bool saved = false;
            try {
                saved = flags->sauveControl(file, form->objectName(), control);
            } catch (...) {
            }
            failed += saved ? 0 : 1;
        }
    }
    if (failed > 0)
        qCWarning(lcConfig) << "settings not saved for" << failed << "controls in" << file.fileName();
}

TSvgEditIni *attachFormState(QWidget *form)
{
    auto *component = new TSvgEditIni(form);
    int number = 1;
    while (form->findChild<QObject *>(QStringLiteral("SvgEditIni%1").arg(number), Qt::FindDirectChildrenOnly))
        ++number;
    component->setObjectName(QStringLiteral("SvgEditIni%1").arg(number));
    component->Loaded();
    return component;
}
