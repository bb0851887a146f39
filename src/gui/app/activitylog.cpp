// The activity log: one line per telephony request made from the rows and per
// failure, stamped with the time of day, kept in memory for the whole run.
#include "mainform.h"

#include <QTime>
#include <QTreeWidget>

// Picture of a log line: the text decides first, then the kind letter.
int TMainForm::LogImageIndex(const QString &text, QChar kind)
{
    if (text.contains(QLatin1String("TapiLine"), Qt::CaseSensitive))
        return 0;
    if (text.contains(QLatin1String("TapiPhone"), Qt::CaseSensitive))
        return 1;
    switch (kind.unicode()) {
    case 'A':
        return 6;
    case 'E':
        return 5;
    case 'I':
        return 3;
    default: // 'W' and any other letter
        return 4;
    }
}

// %s a text, %d a signed decimal, %x upper-case hexadecimal without leading
// zeros (negative values as their 32-bit pattern), %% a percent sign. A
// placeholder without a value is kept as it stands.
QString TMainForm::FormatLog(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size() + 16);
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar conversion = format.at(i + 1);
        if (conversion == QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        if ((conversion != QLatin1Char('s') && conversion != QLatin1Char('d')
                && conversion != QLatin1Char('x'))
            || next >= args.size()) {
            out += c;
            continue;
        }
        const QVariant &value = args.at(next++);
        ++i;
        if (conversion == QLatin1Char('s')) {
            out += value.toString();
        } else if (conversion == QLatin1Char('d')) {
            out += QString::number(value.toLongLong());
        } else {
            const qlonglong v = value.toLongLong();
            const quint64 bits
                = (v >= INT32_MIN && v <= INT32_MAX) ? quint64(quint32(qint32(v))) : quint64(v);
            out += QString::number(bits, 16).toUpper();
        }
    }
    return out;
}

void TMainForm::AddLog(const QString &text, QChar kind)
{
    if (text.isEmpty())
        return;
    auto *item = new QTreeWidgetItem;
    item->setText(0, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    item->setText(1, text);
    const int image = LogImageIndex(text, kind);
    item->setData(0, Qt::UserRole, image);
    if (image < ImageList_Prot.size())
        item->setIcon(0, QIcon(ImageList_Prot.at(image)));
    ListView_Log->addTopLevelItem(item);
}

void TMainForm::AddLogFmt(const QString &format, const QVariantList &args, QChar kind)
{
    AddLog(FormatLog(format, args), kind);
}

void TMainForm::Button_ClearProtClick()
{
    ListView_Log->clear();
}
