// The two embedded families, each weight in the vietnamese, latin-ext and latin subsets as
// woff2 with a woff fallback. The build copies the files beside the stylesheet; nothing is
// fetched from the network at run time.
import "@fontsource/bricolage-grotesque/400.css";
import "@fontsource/bricolage-grotesque/500.css";
import "@fontsource/bricolage-grotesque/600.css";
import "@fontsource/bricolage-grotesque/700.css";
import "@fontsource/space-mono/400.css";
import "@fontsource/space-mono/700.css";
