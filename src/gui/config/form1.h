// The configuration window. Its controls are the settings: other code reads
// them at the moment of use, and the form-state persistence keeps them.
#pragma once

#include "agenda/valuelist.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TForm1 final : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *adresse_q4 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *Check_codea = nullptr;
    QLineEdit *edit_zero = nullptr;
    QCheckBox *Check_masque = nullptr;
    QCheckBox *Check_ava = nullptr;
    QCheckBox *Check_0 = nullptr;
    QLineEdit *edit_3651 = nullptr;
    QSpinBox *Spin_Edit2 = nullptr;
    QSpinBox *Spin_Edit1 = nullptr;
    QCheckBox *Check_entree = nullptr;
    QLineEdit *Edit_entree = nullptr;
    QCheckBox *Check_direct = nullptr;
    QPushButton *Button1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QCheckBox *acces_auto = nullptr;
    QCheckBox *Check_ercisson = nullptr;
    QCheckBox *Check_sitel = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QPushButton *Button2 = nullptr; // "Rafraichir SDA"
    QPushButton *Button3 = nullptr; // hidden: download the SDA list
    QPushButton *Button4 = nullptr; // hidden: download the phone list

    TValueList ValueListEditor1; // SDA list (sda.ini)
    TValueList ValueListEditor2; // phone list (tel.ini)
    QList<QPixmap> ImageList1; // picture 2: the "known caller" arrow

    void Button1Click();
    void Button2Click(); // list refresh (agenda/listrefresh.cpp)
    void Button3Click(); // download sda.ini (agenda/listrefresh.cpp)
    void Button4Click(); // download tel.ini (agenda/listrefresh.cpp)
};
