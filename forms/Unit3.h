#pragma once
// The places window: lists, adds, changes and deletes places.

#include "widgets/DBControls.h"
#include "widgets/Forms.h"

class TForm3 : public TForm
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

    TDataSource *DataSource1;
    TADOQuery *ADOQuery1;
};

extern TForm3 *Form3;
