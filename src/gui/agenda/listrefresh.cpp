// Placeholder until the list refresh and the two list downloads land: the
// buttons of the configuration window connect to these.
#include "config/form1.h"

void TForm1::Button2Click() { }
void TForm1::Button3Click() { }
void TForm1::Button4Click() { }
