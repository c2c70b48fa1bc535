/*
 * Builds the settings page as a grid of cards: the theme mode, the signed-in devices, and the
 * installed version with links. The widgets redraw from the preferences or the devices controller
 * when those report a change. A theme click is shown at once and then stored on the pool, while
 * loading or removing a device runs as a flow through the controller, whose changed signal
 * rebuilds the card. Failures are reported through guarded pointers, because a widget can be gone
 * before its work ends.
 */
#include <array>
#include <memory>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "assets/assets.h"
#include "core/account/account_service.h"
#include "core/account/app_version.h"
#include "core/project/preferences.h"
#include "ui/account/account_area_controllers.h"
#include "ui/account/account_blocks.h"
#include "ui/account/account_pages.h"
#include "ui/account/busy_button.h"
#include "ui/account/dialog_frame.h"
#include "ui/account/page_parts.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/kit/pool.h"
#include "ui/shell/shell_failure.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/thread_relay.h"

namespace sorvia::ui {

namespace {

constexpr int kRemoveCircle = 16;
constexpr int kDeviceIcon = 24;

struct ThemeSegment {
  ThemeMode mode;
  const char* key;
  const char* label;
  const char* icon;
};
// The order matters twice: buttons_ is filled in the same order and read by the same index, and
// the style sheet in paintInTheme() rounds the left corners of the system button and the right
// corners of the dark one. A segment added or moved here needs the sheet changed too.
constexpr std::array<ThemeSegment, 3> kSegments{{
    {ThemeMode::system, "settings-theme-system", "Same as computer", "brightness_auto"},
    {ThemeMode::light, "settings-theme-light", "Light", "light_mode"},
    {ThemeMode::dark, "settings-theme-dark", "Dark", "dark_mode"},
}};

Timestamp timestampOf(const QDateTime& time) {
  return Timestamp(std::chrono::duration_cast<Timestamp::duration>(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
}

// Three joined buttons, exactly one of them chosen: the preferences' theme mode.
class ThemeChoice : public QWidget {
 public:
  ThemeChoice(std::shared_ptr<AppPreferences> preferences, QWidget* parent)
      : QWidget(parent), preferences_(std::move(preferences)), relay_(this) {
    setObjectName(QStringLiteral("settings-theme"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(this);
    // In an exclusive group a click on the chosen button leaves it checked, so the row can't end
    // up with no choice.
    group->setExclusive(true);
    for (const ThemeSegment& segment : kSegments) {
      auto* button = new QPushButton(QString::fromUtf8(segment.label), this);
      button->setObjectName(QString::fromUtf8(segment.key));
      button->setCheckable(true);
      group->addButton(button);
      row->addWidget(button);
      // clicked comes from the user and not from setChecked(), so follow() can move the choice
      // without storing it again.
      connect(button, &QPushButton::clicked, this, [this, mode = segment.mode] { choose(mode); });
      buttons_.push_back(button);
    }
    row->addStretch(1);
    // setThemeMode() runs on the pool, so the listener is wrapped by relay_ instead of touching
    // the buttons directly. It is added before the first follow(), so a change made in between is
    // not lost.
    listener_ = preferences_->addListener(relay_.wrap([this] { follow(); }));
    paintInTheme();
    follow();
  }
  // The listener captures this, so it is taken off while the widget still exists.
  ~ThemeChoice() override { preferences_->removeListener(listener_); }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintInTheme();
  }

 private:
  void choose(ThemeMode mode) {
    follow(mode);
    // Storing the choice writes the preferences file; the application hears of it through the
    // preferences' listeners.
    QPointer<QWidget> context(this);
    // The write holds its own share of the preferences and doesn't touch the widget, so it can
    // finish after the page is closed. The failure handler checks context, which turns null when
    // the widget is deleted.
    kit::runOnPoolWrite(
        this, [preferences = preferences_, mode] { preferences->setThemeMode(mode); }, [] {},
        [context](const std::exception_ptr& error) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& failure) {
            if (context) reportShellFailure(context, failure);
          } catch (...) {
          }
        });
  }
  void follow() { follow(preferences_->themeMode()); }
  void follow(ThemeMode mode) {
    // Qt ignores unchecking the checked button of an exclusive group, so the move happens when the
    // matching button is checked. With system checked and mode dark, index 0 stays checked, index
    // 1 is already unchecked, and checking index 2 makes the group release index 0.
    for (std::size_t i = 0; i < kSegments.size(); ++i) buttons_[i]->setChecked(kSegments[i].mode == mode);
  }
  void paintInTheme() {
    const Theme& theme = accountThemeOf(this);
    const ColorScheme& s = theme.scheme;
    const auto colour = [](QRgb rgb) { return QColor(rgb).name(); };
    // A focused button has a border one pixel thicker and padding one pixel smaller, so on the two
    // outer buttons the label keeps its place: 1 + 16 and 2 + 15 both make 17. The middle button
    // has no side borders, as its neighbours' borders draw the dividing lines.
    const QString sheet = QStringLiteral("#settings-theme QPushButton { border: 1px solid %1; border-radius: 0px; padding: 0px 16px;"
                                 " color: %2; background: transparent; font-weight: 500; }"
                                 "#settings-theme QPushButton:checked { background: %3; color: %4; }"
                                 "#settings-theme QPushButton:focus { border: 2px solid %5; padding: 0px 15px; }"
                                 "#settings-theme #settings-theme-system { border-top-left-radius: 24px; border-bottom-left-radius: 24px; }"
                                 "#settings-theme #settings-theme-light { border-left: none; border-right: none; }"
                                 "#settings-theme #settings-theme-dark { border-top-right-radius: 24px; border-bottom-right-radius: 24px; }")
                      .arg(colour(s.outline), colour(s.onSurface), colour(s.secondaryContainer),
                           colour(s.onSecondaryContainer), colour(s.primary));
    // Setting a sheet makes Qt restyle the widget, which can bring another palette change into
    // changeEvent(). Skipping an unchanged sheet stops that from going round in circles.
    if (styleSheet() != sheet) setStyleSheet(sheet);
    for (std::size_t i = 0; i < kSegments.size(); ++i) {
      setButtonIcon(buttons_[i], QString::fromUtf8(kSegments[i].icon), QColor(s.onSurface));
    }
  }

  std::shared_ptr<AppPreferences> preferences_;
  ThreadRelay relay_;
  AppPreferences::ListenerId listener_ = 0;
  std::vector<QPushButton*> buttons_;
};

QWidget* appearanceCard(std::shared_ptr<AppPreferences> preferences, QWidget* parent) {
  return new AccountCard(QStringLiteral("Appearance"), QStringLiteral("Choose how Sorvia looks on this computer."),
                         {new ThemeChoice(std::move(preferences), parent)}, parent);
}

// The devices signed in to the account, with their removal.
class DevicesCard : public QWidget {
 public:
  // clock is kept by reference and has to outlive the card. body_ must exist before the
  // AccountCard that receives it, and the changed signal is connected before follow() draws the
  // controller's first state.
  DevicesCard(std::shared_ptr<AccountService> account, kit::Clock& clock, QWidget* parent)
      : QWidget(parent), clock_(clock), controller_(new DevicesController(std::move(account), this)) {
    setObjectName(QStringLiteral("settings-devices"));
    body_ = partHolder(this, 0);
    auto* card = new AccountCard(QStringLiteral("Your devices"),
                                 QStringLiteral("The computers and phones signed in to your Sorvia account. Remove one "
                                                "you no longer use or have lost."),
                                 {body_}, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);
    QPointer<QWidget> context(this);
    controller_->setFailureReporter([context](const std::exception& error) {
      if (context) reportShellFailure(context, error);
    });
    connect(controller_, &AccountAreaController::changed, this, [this] { follow(); });
    follow();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // A widget can be shown many times, for instance when its window is restored, so loaded_
    // limits the automatic load to the first. A failed load is repeated through the Try again
    // button.
    if (loaded_) return;
    loaded_ = true;
    kit::startFlow("Loading the devices", this, controller_->load());
  }

 private:
  void follow() {
    const DevicesCardState& state = controller_->state();
    const Theme& theme = accountThemeOf(this);
    // Nothing is updated in place: the old rows are dropped and the body is built again from the
    // current state, so busy marks and errors can't linger from an earlier one.
    discardChildren(body_);
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    switch (state.shows()) {
      case DevicesCardState::Shows::loading: {
        auto* bar = new QProgressBar(body_);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        column->addWidget(bar);
        break;
      }
      case DevicesCardState::Shows::retry: {
        // error is read without a check, so shows() may answer retry only when one is set.
        column->addWidget(new AccountNotice(*state.error, true, {}, body_));
        column->addSpacing(8);
        QPushButton* retry = accountTextButton(QStringLiteral("Try again"), QStringLiteral("devices-retry"), body_);
        setButtonIcon(retry, QStringLiteral("refresh"), liveColour(&ColorScheme::primary));
        connect(retry, &QPushButton::clicked, controller_, [this] {
          kit::startFlow("Loading the devices", this, controller_->load());
        });
        column->addWidget(retry, 0, Qt::AlignLeft);
        break;
      }
      case DevicesCardState::Shows::empty:
        column->addWidget(accountText(QStringLiteral("No devices yet."), theme.text.bodyMedium, body_));
        break;
      case DevicesCardState::Shows::list:
        for (const SorviaDevice& device : *state.devices) column->addWidget(deviceRow(device, state));
        if (state.errorUnderList()) {
          column->addSpacing(8);
          column->addWidget(new AccountNotice(*state.error, true, {}, body_));
        }
        break;
    }
  }

  QWidget* deviceRow(const SorviaDevice& device, const DevicesCardState& state) {
    const Theme& theme = accountThemeOf(this);
    auto* row = new QWidget(body_);
    row->setObjectName(QStringLiteral("device-%1").arg(device.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(16);
    line->addWidget(new kit::IconView(assets::kIconFolder, deviceIcon(device), {kDeviceIcon, kDeviceIcon},
                                      liveColour(&ColorScheme::outline), row),
                    0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(accountText(deviceTitle(device), theme.text.bodyLarge, row));
    // The text is worked out from the clock as the row is built and stays as it is until the next
    // follow().
    QLabel* seen = accountText(deviceSeen(device, timestampOf(clock_.now())), theme.text.bodySmall, row);
    seen->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(seen);
    line->addLayout(texts, 1);
    // A device that can't be removed gets no button at all. removeEnabled() is one answer for the
    // whole list, while removeBusy() is asked per device.
    if (state.canRemove(device)) {
      auto* remove = new BusyButton(QStringLiteral("Remove"), kRemoveCircle, row);
      remove->setObjectName(QStringLiteral("device-remove-%1").arg(device.id));
      remove->setProperty(kVariantProperty, QStringLiteral("text"));
      remove->setEnabled(state.removeEnabled());
      remove->setBusy(state.removeBusy(device));
      // The device is captured by value because the row's source is an element of the controller's
      // list, which can change while the button exists.
      connect(remove, &QPushButton::clicked, this, [this, device] {
        kit::startFlow("Removing the device", this, askToRemove(device));
      });
      line->addWidget(remove, 0, Qt::AlignVCenter);
    }
    return row;
  }

  // Asks first and removes only after a clear yes. The device is taken by value so the coroutine
  // keeps its own copy while it waits; a reference could outlive what it points to.
  QCoro::Task<> askToRemove(SorviaDevice device) {
    QPointer<DevicesCard> self(this);
    const QString name = QString::fromStdString(device.name);
    auto build = [name](kit::BlurredDialog& dialog) -> QWidget* {
      auto* frame = new AccountDialogFrame(dialog, QStringLiteral("device-remove-dialog"),
                                           QStringLiteral("Remove ") + name + QStringLiteral("?"));
      const Theme& theme = accountThemeOf(&dialog);
      frame->addRow(accountText(QStringLiteral("It will be signed out of Sorvia. You can sign in on it again with your "
                                               "password."),
                                theme.text.bodyMedium, frame->body()));
      QPushButton* cancel = accountTextButton(QStringLiteral("Cancel"), QStringLiteral("device-remove-cancel"), frame->body());
      auto* confirm = new QPushButton(QStringLiteral("Remove"), frame->body());
      confirm->setObjectName(QStringLiteral("device-remove-confirm"));
      frame->finishActions(cancel, confirm);
      QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(false); });
      QObject::connect(confirm, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(true); });
      return frame;
    };
    auto asking = kit::showBlurredDialog<bool>(build, this, true);
    const std::optional<bool> answer = co_await asking;
    // An empty answer differs from true just as false does, so both stop here. self is tested
    // before controller_ is used, because the card may have been deleted while the dialog was
    // open.
    if (!self || answer != true) co_return;
    co_await controller_->remove(device.id);
  }

  kit::Clock& clock_;
  DevicesController* controller_;
  QWidget* body_ = nullptr;
  bool loaded_ = false;
};

// The installed version and the links to the site's pages.
QWidget* aboutCard(BrowserOpen open, QWidget* parent) {
  auto* links = new QWidget(parent);
  auto* flow = new kit::FlowLayout(links, 8, 8);
  struct Link {
    const char* label;
    const char* key;
    const char* path;
  };
  for (const Link& link : {Link{"Terms of use", "about-terms", "/terms"}, Link{"Privacy policy", "about-privacy", "/privacy"},
                           Link{"Contact us", "about-contact", "/contact-us"}}) {
    QPushButton* button = accountTextButton(QString::fromUtf8(link.label), QString::fromUtf8(link.key), links);
    // links is both the receiver and the captured pointer, so the connection ends with it.
    QObject::connect(button, &QPushButton::clicked, links, [links, open, path = QString::fromUtf8(link.path)] {
      kit::startFlow("Opening the page", links, openSorviaPage(links, path, open));
    });
    flow->addWidget(button);
  }
  const QString version = QString::fromUtf8(kInstalledVersion.data(), static_cast<qsizetype>(kInstalledVersion.size()));
  return new AccountCard(QStringLiteral("About Sorvia"), std::nullopt,
                         {new AccountRow(QStringLiteral("Version"), version, parent), links}, parent);
}

}  // namespace

// A null preferences or account leaves out its card, so the page has one to three cards, with
// About Sorvia always last.
SettingsPage::SettingsPage(std::shared_ptr<AccountService> account, std::shared_ptr<AppPreferences> preferences,
                           kit::Clock& clock, BrowserOpen open, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("settings-page"));
  std::vector<QWidget*> cards;
  if (preferences) cards.push_back(appearanceCard(std::move(preferences), this));
  if (account) cards.push_back(new DevicesCard(std::move(account), clock, this));
  cards.push_back(aboutCard(std::move(open), this));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new AccountGrid(cards, this));
}

}  // namespace sorvia::ui
