#pragma once
// Owns an lcms2 profile handle.

#include <lcms2.h>

namespace sorvia::image {

class CmsProfile {
 public:
  explicit CmsProfile(cmsHPROFILE profile) : p(profile) {}
  ~CmsProfile() {
    if (p) cmsCloseProfile(p);
  }
  CmsProfile(const CmsProfile&) = delete;
  CmsProfile& operator=(const CmsProfile&) = delete;

  cmsHPROFILE p;
};

}  // namespace sorvia::image
