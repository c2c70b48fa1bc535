/*
 * Turns the results of the start-up passes into plain data for the project list's banners; no
 * widgets are touched here. recoveryBanners reads both recovery reports through arrangeOf and
 * draftsOf, which put an empty report in place of an absent one, and yields at most two banners.
 * retentionNotices does the same for erased projects and for those whose erase moment is near. The
 * caller holds the dismissed flags and passes in the current time, so the results depend on the
 * arguments and the local time zone.
 */
#include "ui/projects/startup_banners.h"

#include <QDateTime>
#include <QLocale>

namespace sorvia::ui {

namespace {

// Static storage, because the two helpers below return references: an empty report made inside
// them would be gone by the time the caller read it.
const ArrangeStartupReport kNoArrangeReport{};
const FinishDraftStartupReport kNoDraftReport{};

// The result may point into recovery, so recovery has to outlive it.
const ArrangeStartupReport& arrangeOf(const StartupRecovery& recovery) {
  return recovery.arrangeReport ? *recovery.arrangeReport : kNoArrangeReport;
}

const FinishDraftStartupReport& draftsOf(const StartupRecovery& recovery) {
  return recovery.finishDraftReport ? *recovery.finishDraftReport : kNoDraftReport;
}

// A damaged draft is named "<project folder>/<submission folder>".
std::string projectOfDraft(const std::string& entry) { return entry.substr(0, entry.find('/')); }

// An id that matches no project, such as one taken from a folder name, still gives a readable
// line: "In a project: ...".
QString nameOf(const std::vector<Project>& projects, const std::string& projectId) {
  for (const Project& project : projects) {
    if (project.projectId == projectId) return QString::fromStdString(project.projectName);
  }
  return QStringLiteral("a project");
}

int size(const std::vector<std::string>& list) { return static_cast<int>(list.size()); }

QString joinedNames(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& name : names) list << QString::fromStdString(name);
  return list.join(QStringLiteral(", "));
}

// Local time, so that the date taken from it is the user's calendar day and not the UTC one.
QDateTime localTime(Timestamp t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

}  // namespace

// Counts settled items across both reports; entries that need attention are not part of it. Two
// rolled-back arrangements and one restored draft give 3.
int StartupRecovery::recovered() const {
  const ArrangeStartupReport& a = arrangeOf(*this);
  return size(a.rolledBack) + size(a.resumed) + size(a.completedRecord) + size(a.undoCompleted) +
         size(a.undoAbandoned) + size(draftsOf(*this).restored);
}

bool StartupRecovery::needsAttention() const {
  return !arrangeOf(*this).attention.empty() || !draftsOf(*this).damaged.empty();
}

// The set merges repeats: a project with an unsettled arrangement and two damaged drafts appears
// once.
std::set<std::string, std::less<>> StartupRecovery::attentionProjectIds() const {
  std::set<std::string, std::less<>> ids;
  for (const ArrangeAttention& entry : arrangeOf(*this).attention) ids.insert(entry.project);
  for (const std::string& entry : draftsOf(*this).damaged) ids.insert(projectOfDraft(entry));
  return ids;
}

std::vector<RecoveryBanner> recoveryBanners(const StartupRecovery& recovery, const std::vector<Project>& projects,
                                            bool infoDismissed, bool attentionDismissed) {
  std::vector<RecoveryBanner> banners;
  const ArrangeStartupReport& arrange = arrangeOf(recovery);
  const FinishDraftStartupReport& drafts = draftsOf(recovery);

  // Each banner has its own flag, so dismissing one leaves the other in place, and both can show
  // at once.
  if (recovery.needsAttention() && !attentionDismissed) {
    RecoveryBanner banner{RecoveryBanner::Kind::attention, QStringLiteral("startup-attention"),
                          QStringLiteral("startup-attention-dismiss"), QStringLiteral("Manual attention is needed"),
                          {}};
    // One line per entry, not per project, so a project with two entries is named twice.
    for (const ArrangeAttention& entry : arrange.attention) {
      banner.lines << QStringLiteral("In %1: an arrangement was interrupted and could not be settled automatically.")
                          .arg(nameOf(projects, entry.project));
    }
    for (const std::string& entry : drafts.damaged) {
      banner.lines << QStringLiteral("In %1: a saved page arrangement could not be read.")
                          .arg(nameOf(projects, projectOfDraft(entry)));
    }
    banner.lines << QStringLiteral(
        "Nothing was deleted: your original photos and any arranged folders are exactly as they were. Open the "
        "project to see which arrangement it is. If the message stays, please contact support.");
    banners.push_back(std::move(banner));
  }

  // recovered() sums the same lists that the lines below report, so at least one of them precedes
  // the closing sentence. A list added there needs a line here too.
  if (recovery.recovered() > 0 && !infoDismissed) {
    RecoveryBanner banner{RecoveryBanner::Kind::info, QStringLiteral("startup-info"),
                          QStringLiteral("startup-info-dismiss"), QStringLiteral("Interrupted work was recovered"),
                          {}};
    // Six lists shrink to four kinds of line: with one resumed arrangement and two completed
    // records, the banner says that 3 were completed.
    const int rolledBack = size(arrange.rolledBack);
    const int completed = size(arrange.resumed) + size(arrange.completedRecord);
    const int undos = size(arrange.undoCompleted) + size(arrange.undoAbandoned);
    if (rolledBack > 0) {
      banner.lines << QStringLiteral("%1 interrupted arrangement(s) were safely rolled back; nothing was left half-done.")
                          .arg(rolledBack);
    }
    if (completed > 0) banner.lines << QStringLiteral("%1 interrupted arrangement(s) were completed.").arg(completed);
    if (undos > 0) banner.lines << QStringLiteral("%1 interrupted undo(s) were settled safely.").arg(undos);
    if (!drafts.restored.empty()) {
      banner.lines << QStringLiteral("A page arrangement that was being saved was restored to its last complete version.");
    }
    banner.lines << QStringLiteral("Your original photos were not touched.");
    banners.push_back(std::move(banner));
  }
  return banners;
}

std::vector<RetentionNotice> retentionNotices(const std::vector<Project>& projects,
                                              const std::optional<RetentionReport>& report, bool erasedDismissed,
                                              Timestamp now) {
  std::vector<RetentionNotice> notices;
  // The report is tested before it is dereferenced; without one, the soon-to-be-erased notices
  // below are still built.
  if (report && !report->isEmpty() && !erasedDismissed) {
    QStringList sentences;
    if (!report->erased.empty()) {
      // The number fills %1 first and the names go in last, so a "%1" inside a project name is not
      // taken for a placeholder.
      sentences << QStringLiteral("Erased after %1 days: %2.")
                       .arg(std::chrono::floor<std::chrono::days>(kRetentionPeriod).count())
                       .arg(joinedNames(report->erased));
    }
    if (!report->failed.empty()) {
      sentences << QStringLiteral("Could not erase everything for %1; Sorvia will try again next time.")
                       .arg(joinedNames(report->failed));
    }
    // The fields are filled by position, in the order RetentionNotice declares them. The notice
    // becomes a warning when some erasure failed, and its project id stays empty because there is
    // nothing to reopen.
    notices.push_back({RetentionNotice::Kind::erased, !report->failed.empty(), QStringLiteral("retention-erased"),
                       sentences.join(QLatin1Char(' ')), QStringLiteral("retention-erased-dismiss"),
                       QStringLiteral("OK"), {}});
  }

  for (const Project& project : projectsErasedSoon(projects, now)) {
    const std::int64_t days = retentionDaysLeft(project, now);
    // 0 gives "today", 1 gives "tomorrow" and 5 gives "in 5 days".
    const QString when = days == 0   ? QStringLiteral("today")
                         : days == 1 ? QStringLiteral("tomorrow")
                                     : QStringLiteral("in %1 days").arg(days);
    // The C locale keeps the month name in English, like the sentence around it, whatever the
    // system language is.
    const QString date = QLocale::c().toString(localTime(eraseMoment(project)).date(), QStringLiteral("d MMM yyyy"));
    const QString id = QString::fromStdString(project.projectId);
    // The id in both keys keeps the notices of different projects apart. The three-argument arg()
    // fills its places in one pass, so a "%2" in a project name stays as it is.
    notices.push_back(
        {RetentionNotice::Kind::erasedSoon, true, QStringLiteral("retention-soon-") + id,
         QStringLiteral("\"%1\" will be erased %2 (%3). Its information is removed from this computer; your original "
                        "photos and the arranged folders are not touched.")
             .arg(QString::fromStdString(project.projectName), when, date),
         QStringLiteral("retention-reopen-") + id, QStringLiteral("Keep it: reopen project"), project.projectId});
  }
  return notices;
}

}  // namespace sorvia::ui
