// The address of a call's agenda page.
#include "agenda/pageaddress.h"

#include <QTest>

class TestPageAddress final : public QObject
{
    Q_OBJECT
private slots:
    // The server text is used as typed: nothing is added or trimmed, and case is kept. The pattern
    // is "/cgi-bin/agenda/frame.pl?sda=<called>&number=<caller>", with both values
    // percent-encoded.
    void address_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("called");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("address");
        QTest::newRow("default server address")
            << "http://"
            << "0140000000"
            << "0612345678"
            << "http:///cgi-bin/agenda/frame.pl?sda=0140000000&number=0612345678";
        // The trailing slash is kept, so two slashes come before cgi-bin.
        QTest::newRow("trailing slash kept")
            << "http://agenda.local/"
            << "0140000000"
            << "0612345678"
            << "http://agenda.local//cgi-bin/agenda/frame.pl?sda=0140000000&number=0612345678";
        // An empty caller still gives the parameter, with an empty value.
        QTest::newRow("no caller ID") << "http://a"
                                      << "0140000000"
                                      << ""
                                      << "http://a/cgi-bin/agenda/frame.pl?sda=0140000000&number=";
        QTest::newRow("no called ID") << "http://a"
                                      << ""
                                      << "0612345678"
                                      << "http://a/cgi-bin/agenda/frame.pl?sda=&number=0612345678";
        QTest::newRow("plus and blanks")
            << "http://a"
            << "0140000000"
            << "+33 1 23"
            << "http://a/cgi-bin/agenda/frame.pl?sda=0140000000&number=%2B33%201%2023";
        QTest::newRow("forged parameter")
            << "http://a"
            << "0140000000"
            << "0612&sda=999"
            << "http://a/cgi-bin/agenda/frame.pl?sda=0140000000&number=0612%26sda%3D999";
        // "#", "%", ":" and "@" are encoded, so no value can end the query or start a fragment.
        QTest::newRow("fragment and percent")
            << "http://a"
            << "#1%"
            << "sip:bob@x.org"
            << "http://a/cgi-bin/agenda/frame.pl?sda=%231%25&number=sip%3Abob%40x.org";
        // "é" becomes its two UTF-8 bytes %C3%A9, while the unreserved "-._~" stays as is.
        QTest::newRow("non-ASCII as UTF-8") << "HTTP://A:8080"
                                            << "é"
                                            << "-._~"
                                            << "HTTP://A:8080/cgi-bin/agenda/frame.pl?sda=%C3%A9&number=-._~";
    }
    void address()
    {
        QFETCH(QString, server);
        QFETCH(QString, called);
        QFETCH(QString, caller);
        QFETCH(QString, address);
        QCOMPARE(agenda::pageAddress(server, called, caller), address);
    }
};

QTEST_GUILESS_MAIN(TestPageAddress)
#include "tst_pageaddress.moc"
