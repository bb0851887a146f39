// The settings file Ringlet writes at its first close: both sections, in
// order, with the persisted controls in their designed order and at their
// designed values.
#pragma once

#include <QByteArray>

inline const QByteArray kNewSettingsFile
    = "[MainForm]\n"
      "CheckBox_TapiMessages=0\nCheckBox_CallStates=0\nCheckBox_CallInfos=0\n"
      "Edit_PhoneNo=\nreconn_1=0\n"
      "[Form1]\n"
      "adresse_q4=http://\nCheck_codea=0\nedit_zero=0\nCheck_masque=0\nCheck_ava=0\n"
      "Check_0=0\nedit_3651=3651\nSpin_Edit2=0\nSpin_Edit1=0\nCheck_entree=0\n"
      "Edit_entree=\nCheck_direct=0\nacces_auto=0\nCheck_ercisson=0\nCheck_sitel=0\n";
