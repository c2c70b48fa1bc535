// The account screens against the development server over loopback: signed in through the
// account service, the real settings and profile pages list and remove devices, change the name
// and change the password, and the server sees each change.

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>

#include "core/account/account_service.h"
#include "core/account/app_version.h"
#include "core/account/http_sorvia_api.h"
#include "core/util/scheduler.h"
#include "tests/account/account_test_support.h"
#include "ui/account/account_pages.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "assets/assets.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

// Lets the real pages act on an account and then asks the server directly, through the same API
// object, whether the change arrived. Two sessions are set up first, so the device list has a
// current and a foreign entry; then the settings page removes a device and the profile page
// changes the name and the password. The password comes last, because the old one is needed for
// signing in and for the dialog. The lookup here returns a copy of the first match, so it stays
// valid when the list was a temporary.
std::optional<SorviaDevice> deviceNamed(const std::vector<SorviaDevice>& devices, const std::string& name) {
  const auto found = std::find_if(devices.begin(), devices.end(), [&](const SorviaDevice& d) { return d.name == name; });
  return found == devices.end() ? std::nullopt : std::optional<SorviaDevice>(*found);
}

}  // namespace

class AccountEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }

  void devicesNameAndPasswordThroughTheScreens() {
    auto api = std::make_shared<HttpSorviaApi>(test::devServer().apiBaseUrl());
    const std::string email = test::uniqueEmail();
    // The account's first session stands for another computer of the photographer.
    const SorviaSession other = test::createAccount(*api, email, "Ada Tester");
    // Registered with the other session's token and its own install id, so the server keeps it
    // apart from the computer that signs in below.
    api->registerDevice(other.token, std::string(kInstalledVersion), "install-other", "Other PC", "windows");

    QTemporaryDir folder;
    // Scheduled work waits for runPending(), so the registration happens at a known point and not
    // at some time during the test.
    auto scheduler = std::make_shared<ManualScheduler>();
    auto account = std::make_shared<AccountService>(api, std::make_shared<test::MemoryCredentialStore>(),
                                                    folder.path().toStdString(), scheduler, std::string("Studio PC"));
    account->signIn(email, test::kPassword);
    scheduler->runPending();  // the first check registers this computer
    QVERIFY(account->state() == AccountState::signedIn);
    // The direct queries use the signed-in session's token; "current" in the device list is
    // relative to it, hence true for "Studio PC" and false for "Other PC".
    const std::string token = *account->token();
    const auto before = api->devices(token);
    const auto studio = deviceNamed(before, "Studio PC");
    const auto otherPc = deviceNamed(before, "Other PC");
    QVERIFY(studio && studio->current);
    QVERIFY(otherPc && !otherPc->current);

    // Declared before the window, so it outlives the bar and the page that are given it.
    kit::FakeClock clock;
    QWidget window;
    window.resize(1000, 900);
    auto* column = new QVBoxLayout(&window);
    auto* bar = new kit::MessageBar(&window, clock);
    auto* settings = new SettingsPage(account, nullptr, clock);
    column->addWidget(settings);
    window.show();
    QApplication::setActiveWindow(&window);
    kit::settleEvents();

    // Devices: listed, the other one removed.
    const QString otherKey = QStringLiteral("device-%1").arg(otherPc->id);
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("device-%1").arg(studio->id)));
    QVERIFY(window.findChild<QWidget*>(otherKey));
    // The computer in use is listed but offers no remove button.
    QVERIFY(!window.findChild<QWidget*>(QStringLiteral("device-remove-%1").arg(studio->id)));
    // Removal takes two clicks: this one asks, and the confirm button, which is looked up after
    // settling, carries it out.
    window.findChild<QPushButton*>(QStringLiteral("device-remove-%1").arg(otherPc->id))->click();
    kit::settleEvents();
    window.findChild<QPushButton*>(QStringLiteral("device-remove-confirm"))->click();
    kit::settleEvents();
    QVERIFY(!window.findChild<QWidget*>(otherKey));
    // The missing row alone would only show that the page was redrawn; the fresh list proves that
    // the server dropped the device.
    QVERIFY(!deviceNamed(api->devices(token), "Other PC"));

    // The name.
    delete settings;
    auto* profile = new ProfilePage(account);
    column->addWidget(profile);
    kit::settleEvents();
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("profile-name"));
    QCOMPARE(name->text(), QStringLiteral("Ada Tester"));
    name->selectAll();
    // The surrounding spaces are deliberate: both the server and the field must end up with "Ada
    // Lovelace".
    QTest::keyClicks(name, "  Ada Lovelace ");
    window.findChild<QPushButton*>(QStringLiteral("profile-save-name"))->click();
    kit::settleEvents();
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("profile-name-saved")));
    QCOMPARE(api->me(token).name, std::string("Ada Lovelace"));
    QCOMPARE(name->text(), QStringLiteral("Ada Lovelace"));

    // The password.
    window.findChild<QPushButton*>(QStringLiteral("profile-change-password"))->click();
    kit::settleEvents();
    const std::string fresh = "a brand new secret";
    // These fields belong to a newly opened dialog and are empty, so nothing has to be selected
    // before typing.
    QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("password-current")), test::kPassword);
    QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("password-new")), QString::fromStdString(fresh));
    QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("password-again")), QString::fromStdString(fresh));
    window.findChild<QPushButton*>(QStringLiteral("password-save"))->click();
    kit::settleEvents();
    QVERIFY(!window.findChild<kit::BlurredDialog*>());
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("profile-password-changed")));
    QCOMPARE(bar->text(), QString());
    // Stays empty if the old password still logs in, and the comparison below then fails; any
    // other kind of failure fails it too.
    std::optional<SorviaFailureKind> refused;
    try {
      api->login("Check", email, test::kPassword);
    } catch (const SorviaException& failure) {
      refused = failure.kind();
    }
    QCOMPARE(refused, std::optional<SorviaFailureKind>(SorviaFailureKind::invalid));
    // The refusal alone could have another cause, so the new password must also be accepted for
    // the same address.
    QCOMPARE(api->login("Check", email, fresh).user.email, email);
  }
};

QTEST_MAIN(AccountEndToEndTest)
#include "account_end_to_end_test.moc"
