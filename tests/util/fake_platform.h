// The platform services as the util tests see them: raising is real, start-up steps are counted.
#ifndef OV_TESTS_FAKE_PLATFORM_H
#define OV_TESTS_FAKE_PLATFORM_H

struct FakePlatform {
    static int startups;
    static int shutdowns;
    static int startupResult;
};

#endif
