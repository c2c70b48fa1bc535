#pragma once
// What the project list's banners say about the start-up passes: interrupted work that was
// recovered or needs attention, projects erased at this start and projects erased soon.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/arrange/finish_draft_store.h"
#include "core/arrange/startup_recovery.h"
#include "core/project/project.h"
#include "core/project/retention.h"
#include "core/util/time.h"

namespace sorvia::ui {

// The two start-up reports; an absent one (its pass failed) counts as one with empty lists.
struct StartupRecovery {
  std::optional<ArrangeStartupReport> arrangeReport;
  std::optional<FinishDraftStartupReport> finishDraftReport;

  int recovered() const;
  bool needsAttention() const;
  bool isQuiet() const { return recovered() == 0 && !needsAttention(); }
  // Ids of the projects the reports name as needing attention.
  std::set<std::string, std::less<>> attentionProjectIds() const;
};

// One of the recovery banners, as drawn: icon and colour follow from the kind.
struct RecoveryBanner {
  enum class Kind { attention, info };
  Kind kind = Kind::info;
  QString key;
  QString dismissKey;
  QString title;
  QStringList lines;

  bool operator==(const RecoveryBanner&) const = default;
};

// Attention first, then information; a dismissed banner is left out.
std::vector<RecoveryBanner> recoveryBanners(const StartupRecovery& recovery, const std::vector<Project>& projects,
                                            bool infoDismissed, bool attentionDismissed);

// One notice of the retention banner.
struct RetentionNotice {
  enum class Kind { erased, erasedSoon };
  Kind kind = Kind::erased;
  bool warning = false;  // else the primary colour
  QString key;
  QString message;
  QString buttonKey;
  QString buttonText;
  std::string projectId;  // the project to reopen (erasedSoon only)

  bool operator==(const RetentionNotice&) const = default;
};

// The erased notice (unless dismissed or empty) and one notice per project erased soon.
// Dates are in local time.
std::vector<RetentionNotice> retentionNotices(const std::vector<Project>& projects,
                                              const std::optional<RetentionReport>& report, bool erasedDismissed,
                                              Timestamp now);

}  // namespace sorvia::ui
