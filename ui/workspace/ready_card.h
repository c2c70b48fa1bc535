#pragma once
// The workspace's main card once a package exists: the cover, "Ready to send", the send and
// share buttons, the inbox check and, for an encrypted package, the customer's access code.
// Every button calls an action the page hands in; the card itself only reads the code.

#include <cstdint>
#include <functional>
#include <optional>

#include <QFrame>
#include <QImage>
#include <QSize>
#include <QString>

class QBoxLayout;
class QSpacerItem;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sorvia::ui {

class ReadyCardPhoto;
class ReadyCardCodeBand;

enum class ShareChannel { link, telegram, whatsapp };

struct ReadyToSendCardProps {
  std::optional<QString> coverPath;
  std::function<void()> onSend;  // none disables "Send to customer"
  std::function<void(ShareChannel)> onShare;
  bool relayAvailable = false;
  std::function<void()> onCheck;  // none disables "Check for customer selection"
  QString projectFolder;          // holds access_code.json
  bool encryptedPackage = false;
};

// A package file counts as encrypted by its name alone: ".qvet" in any letter case.
bool isEncryptedPackage(const QString& path);

// Where the card puts its photo at a width.
struct ReadyCardGeometry {
  bool narrow = false;
  QSize photo;
  bool operator==(const ReadyCardGeometry&) const = default;
};
ReadyCardGeometry readyCardGeometry(int width);

// The access code read from the project folder, or none (plain packages have none to show).
std::optional<QString> readShownAccessCode(const QString& projectFolder, bool encryptedPackage);

class ReadyToSendCard : public QFrame {
  Q_OBJECT
 public:
  explicit ReadyToSendCard(ReadyToSendCardProps props, QWidget* parent = nullptr);

  // Keeps the code already read unless the folder or the package kind changed.
  void setProps(ReadyToSendCardProps props);
  const ReadyToSendCardProps& props() const { return props_; }
  // The formatted code shown in the band, or none while it is read or when there is none.
  std::optional<QString> shownCode() const { return code_; }
  bool isNarrow() const { return geometry_.narrow; }

 signals:
  // The code band appeared, changed or went.
  void codeChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void readCode();
  void applyActions();
  void applyGeometry(int width);
  // Whether the band has the code, its button and the notice in one row at a card width.
  bool bandInRow(int width) const;
  void loadCover();
  void applyLook();
  void copyCode();

  ReadyToSendCardProps props_;
  ReadyCardGeometry geometry_;
  bool placed_ = false;
  bool bandRow_ = false;
  std::optional<QString> code_;
  std::uint64_t codeGeneration_ = 0;
  std::uint64_t coverGeneration_ = 0;
  std::optional<QString> coverLoaded_;

  QVBoxLayout* body_;
  QBoxLayout* top_;
  ReadyCardPhoto* photo_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QSpacerItem* checkGap_;
  QLabel* heading_;
  QLabel* picture_;
  QPushButton* send_;
  QToolButton* shareLink_;
  QToolButton* shareTelegram_;
  QToolButton* shareWhatsapp_;
  QPushButton* check_;
  ReadyCardCodeBand* band_;
  QBoxLayout* bandLayout_;
  QLabel* codeLabel_;
  QPushButton* copy_;
  QWidget* notice_;
  QLabel* noticeIcon_;
};

}  // namespace sorvia::ui
