#pragma once

#include <functional>

class QObject;
class ViewController;

// A submission that opened the login sheet goes on when the login notification
// comes. When the sheet closes with nobody logged in, the submission was given
// up: `abandoned` runs, so that a later login made elsewhere sends nothing.
// A login that closes the sheet is left to the notification.
void whenLoginSheetClosesWithoutLogin(ViewController* loginController, QObject* context,
                                      std::function<void()> abandoned);
