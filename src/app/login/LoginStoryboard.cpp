/*
 * Registers the login sheet's controllers under their segue names, each with a factory that makes
 * a new one per call. This has to happen before a login sheet is built, as the controllers'
 * constructors perform the embed segues by these same names; a renamed segue must be changed there
 * too.
 */
#include "LoginStoryboard.h"

#include "LaunchBrowserLoginViewController.h"
#include "LoginViewController.h"
#include "SelfHostedLoginTabViewController.h"
#include "SelfHostedLoginViewController.h"
#include "Storyboard.h"

void LoginStoryboard::registerSegues()
{
    using Kind = StoryboardSegue::Kind;
    Storyboard::registerSegue(QStringLiteral("loginSegue"), Kind::Sheet, [] { return new LoginViewController; });
    Storyboard::registerSegue(QStringLiteral("launchBrowserLogin"), Kind::Embed,
                              [] { return new LaunchBrowserLoginViewController; });
    Storyboard::registerSegue(QStringLiteral("selfHostedLogin"), Kind::Embed,
                              [] { return new SelfHostedLoginViewController; });
    Storyboard::registerSegue(QStringLiteral("selfHostedLoginTabs"), Kind::Embed,
                              [] { return new SelfHostedLoginTabViewController; });
}
