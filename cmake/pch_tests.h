// The test programs' precompiled headers: the library set plus GoogleTest.
#pragma once
#include "pch.h"
#include <gtest/gtest.h>
