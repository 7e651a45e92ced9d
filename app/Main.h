/*
 * Declares the application class whose OnInit wxWidgets calls at startup.
 */
#ifndef QUILLON_APP_MAIN_H
#define QUILLON_APP_MAIN_H

#include <wx/app.h>

class MainApp : public wxApp
{
public:
    ~MainApp() override = default;
    bool OnInit() override;
};

#endif
