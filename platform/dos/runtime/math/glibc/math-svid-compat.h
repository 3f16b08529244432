#pragma once
// Empty: the build of glibc's double functions outside glibc needs nothing from it.
