// SPDX-License-Identifier: Zlib
package org.zek.example;

import android.app.Activity;
import android.content.res.AssetManager;
import android.view.MotionEvent;

/** The example game's one screen: the music plays while it is shown, a touch plays the coin. */
public class GameActivity extends Activity {
    static {
        System.loadLibrary("game");
    }

    private static native boolean nativeStart(AssetManager assets);
    private static native void nativeCoin();
    private static native void nativeStop();

    @Override
    protected void onResume() {
        super.onResume();
        nativeStart(getAssets());
    }

    @Override
    protected void onPause() {
        nativeStop();
        super.onPause();
    }

    @Override
    public boolean onTouchEvent(MotionEvent event) {
        if (event.getActionMasked() == MotionEvent.ACTION_DOWN) nativeCoin();
        return true;
    }
}
