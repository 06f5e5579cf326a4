import { Fragment } from "react";
import { Link } from "react-router-dom";

import { useBreadcrumb } from "./breadcrumbs";

export function BreadcrumbBar() {
  const { breadcrumb } = useBreadcrumb();
  if (breadcrumb.length === 0) return null;
  return (
    <nav className="breadcrumb-bar" aria-label="breadcrumb">
      {breadcrumb.map((item, i) => {
        const last = i === breadcrumb.length - 1;
        return (
          <Fragment key={i}>
            {i > 0 && <span className="breadcrumb-bar__sep">/</span>}
            {last || !item.to ? (
              <span className={last ? "breadcrumb-bar__current" : "breadcrumb-bar__item"}>{item.label}</span>
            ) : (
              <Link to={item.to} className="breadcrumb-bar__item">
                {item.label}
              </Link>
            )}
          </Fragment>
        );
      })}
    </nav>
  );
}
