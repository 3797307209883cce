#pragma once

// The face format that enrolment, storage and recognition share: a person is enrolled from six
// faces, each cut to 100 x 100 pixels, which give five eigenfaces (six faces around their
// average span at most five directions). The stored files, the coefficient table and the fast
// paths are all laid out by these numbers; other constants refer to them.
inline constexpr int kFacesPerPerson = 6;
inline constexpr int kEigenFacesPerPerson = kFacesPerPerson - 1;
inline constexpr int kFaceSide = 100;
// The pixels of one face.
inline constexpr int kFacePixels = kFaceSide * kFaceSide;
